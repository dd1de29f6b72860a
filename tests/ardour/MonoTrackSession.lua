-- Builds an Ardour session with one mono audio track in strict I/O, as Ardour makes a new mono
-- track: a sine generator 30 cents below A3 feeds the built VELOR VST3 on that track.
-- Run by ardour7-lua: MonoTrackSession.lua <session folder>
local folder = arg[1]
assert (create_session (folder, "mono", 48000), "no session")

local tracks = Session:new_audio_track (1, 2, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
track:set_strict_io (true)

local tone = ARDOUR.LuaAPI.new_plugin (Session, "SinGen", ARDOUR.PluginType.Lua, "")
assert (not tone:isnil (), "no SinGen")
track:add_processor_by_index (tone, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param (tone, 0, 220 * 2 ^ (-30 / 1200))
ARDOUR.LuaAPI.set_processor_param (tone, 1, -12)

local velor = ARDOUR.LuaAPI.new_plugin (Session, "VELOR", ARDOUR.PluginType.VST3, "")
assert (not velor:isnil (), "VELOR is not among Ardour's VST3 plug-ins")
track:add_processor_by_index (velor, 1, nil, true)
local insert = velor:to_insert ()
print (string.format ("track: strict I/O %s; VELOR gets %d in, %d out", tostring (track:strict_io ()),
    insert:input_streams ():n_audio (), insert:output_streams ():n_audio ()))

Session:save_state ("")
close_session ()
