-- cc.SimpleAudioEngine from a script: effects by file name with their handles and forms,
-- the music through pause, resume, stop, rewind and volume, and the facade's end.
-- Runs on OpenAL Soft's null backend (ALSOFT_DRIVERS=null): a device opens, nothing sounds.
local function check(cond, what) if not cond then error(what, 2) end end

local MUTED, NO_SOURCE = 0xFEEDBAB, 0xFEEDFAC
local tone = '../fixtures/audio/tone_mono16.wav'
local music = '../fixtures/audio/music_ramp.wav'

local audio = cc.SimpleAudioEngine:getInstance()
check(tolua.type(audio) == 'cc.SimpleAudioEngine', 'type ' .. tolua.type(audio))
check(cc.SimpleAudioEngine:getInstance() == audio, 'one Lua value for the facade')

-- Effects: a handle is a number naming a source.
audio:preloadEffect(tone)
local handle = audio:playEffect(tone)
check(type(handle) == 'number', 'a number handle')
check(handle ~= MUTED and handle ~= NO_SOURCE, 'played: ' .. handle)
local forms = {
  {audio:playEffect(tone, true)},
  {audio:playEffect(tone, false, 2.0)},
  {audio:playEffect(tone, false, 1.0, -1.0)},
  {audio:playEffect(tone, false, 1.0, 1.0, 0.5)},
}
for i, result in ipairs(forms) do
  check(type(result[1]) == 'number' and result[1] ~= MUTED, 'form of ' .. i .. ' arguments')
end
check(audio:playEffect(tone, false, 1.0, 0.0, 1.0, 'extra') == nil, 'six arguments')
check(audio:playEffect(tone, 'yes') == nil, 'a string as the loop flag')
check(audio:playEffect() == nil, 'no file')
check(audio:playEffect('no/such/effect.wav') == MUTED, 'a missing file')
-- Handles that name no source change nothing and raise nothing.
for _, stale in ipairs({0, MUTED, NO_SOURCE, -1, 0 / 0}) do
  audio:stopEffect(stale)
  audio:pauseEffect(stale)
  audio:resumeEffect(stale)
end
audio:pauseEffect(handle)
audio:resumeEffect(handle)
audio:stopEffect(handle)
audio:pauseAllEffects()
audio:resumeAllEffects()
audio:stopAllEffects()
audio:unloadEffect(tone)
check(audio:playEffect(tone) ~= MUTED, 'loaded again after unloading')

-- Volumes: clamped to 0..1, NaN counting as 0.
audio:setEffectsVolume(0.25)
check(math.abs(audio:getEffectsVolume() - 0.25) < 1e-6, 'effects volume')
audio:setEffectsVolume(-1)
check(audio:getEffectsVolume() == 0, 'effects volume clamped')
audio:setEffectsVolume(1)
audio:setMusicVolume(2)
check(audio:getMusicVolume() == 1, 'music volume clamped')
audio:setMusicVolume(0 / 0)
check(audio:getMusicVolume() == 0, 'NaN volume')
audio:setMusicVolume(0.5)
check(audio:getMusicVolume() == 0.5, 'music volume')

-- Music.
check(type(audio:willPlayMusic()) == 'boolean', 'willPlayMusic')
audio:preloadMusic(music)
check(not audio:isMusicPlaying(), 'preloaded, not playing')
audio:playMusic(music, true)
check(audio:isMusicPlaying(), 'music plays')
audio:pauseMusic()
check(not audio:isMusicPlaying(), 'paused')
audio:resumeMusic()
check(audio:isMusicPlaying(), 'resumed')
audio:stopMusic()
check(not audio:isMusicPlaying(), 'stopped')
audio:resumeMusic()
check(not audio:isMusicPlaying(), 'no resume after a stop')
audio:rewindMusic()
check(audio:isMusicPlaying(), 'rewound and playing')
audio:stopMusic(true)
audio:playMusic(music)
check(audio:isMusicPlaying(), 'one-argument form')
check(audio:getMusicVolume() == 0.5, 'the volume stays with the music')

-- The end: the old value answers nothing; a new facade is a new value.
cc.SimpleAudioEngine:destroyInstance()
check(audio:isMusicPlaying() == nil, 'destroyed facade answers nothing')
check(audio:playEffect(tone) == nil, 'destroyed facade plays nothing')
audio:stopAllEffects()
local again = cc.SimpleAudioEngine:getInstance()
check(again ~= audio and tolua.type(again) == 'cc.SimpleAudioEngine', 'a new facade')
check(not again:isMusicPlaying(), 'the music ended with the old one')
cc.SimpleAudioEngine:destroyInstance()
os.exit(0)
