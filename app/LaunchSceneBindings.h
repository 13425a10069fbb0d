#pragma once

struct lua_State;

// The few "cc" functions a start-up scene needs that the generated module does not offer
// yet: cc.Director (getInstance, runWithScene, getRunningScene, getVisibleSize), cc.Scene (create),
// cc.Sprite (create), cc.DrawNode (create, drawDot, drawSegment, clear), cc.LayerColor (create) and
// the actions cc.MoveBy, cc.RotateBy, cc.ScaleTo, cc.FadeIn, cc.DelayTime, cc.Sequence and
// cc.RepeatForever (create). Each function is added only where the class lacks it, so the
// generated bindings take over as they arrive. Run after the Lua stack's own modules.
int register_launch_scene_functions(lua_State* L);
