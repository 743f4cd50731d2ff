-- ardour7-lua ardour-session.lua DIR NAME: a session for scripts/ardour-check,
-- made headless with the Dummy backend as the GUI will run it: an
-- 8-channel track "SRC" with QXR as its first processor.
io.stdout:setvbuf ("no")
local dir, name = arg[1], arg[2]
local be = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (be, "no Dummy backend")
-- The device and rate the GUI's saved engine state names: Ardour asks
-- nothing at start when they agree.
be:set_device_name ("Gaussian White Noise")
be:set_sample_rate (48000)
be:set_buffer_size (1024)
assert (AudioEngine:start (false) == 0, "the Dummy engine did not start")
local s = create_session (dir, name, 48000)
assert (s, "no session")
local tracks = s:new_audio_track (8, 8, nil, 1, "SRC", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
                                  true, false)
assert (tracks:size () == 1, "no track")
local track = tracks:front ()
local p = ARDOUR.LuaAPI.new_plugin (s, "QXR", ARDOUR.PluginType.VST3, "")
assert (not p:isnil (), "Ardour does not find QXR (is the scan cache there?)")
assert (track:add_processor_by_index (p, 0, nil, true) == 0, "QXR not added")
s:save_state ("", false, false, false, false, false)
close_session ()
print ("session made")
