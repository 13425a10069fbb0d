#pragma once

struct lua_State;

// The few "cc" functions a start-up scene needs that the generated and hand-written bindings
// do not offer yet: cc.Director (getInstance, runWithScene, getRunningScene,
// getVisibleSize), cc.Sprite (create) and cc.Sequence (create). Each function is added only
// where the class lacks it, so the real bindings take over as they arrive. Run after the
// Lua stack's own modules.
int register_launch_scene_functions(lua_State* L);
