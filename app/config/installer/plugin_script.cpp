#include "plugin_script.hpp"

#include <algorithm>

namespace vx::app {

namespace {

// The script is compiled in rather than shipped as an asset: the installer
// must write exactly this text wherever the program runs, and an asset file
// could be missing or edited by hand.
//
// Names handed to the dispatcher are quoted with the rules Windows programs
// use to split their command line (a double quote inside becomes \", and
// backslashes in front of a double quote are doubled), so a ROM or emulator
// name holding a double quote stays one argument and cannot add options.
constexpr const char* SCRIPT_TEXT = R"nut(///////////////////////////////////////////////////////////////////////////////
//
// VexBridge - Vexilon Bridge for Attract-Mode
//
// Calls CuevaneV2.exe for Attract-Mode transitions: the front-end's start and
// quit, list and selection changes, game starts and the screen saver. Each
// call starts the dispatcher in the background and does not wait for it.
//
///////////////////////////////////////////////////////////////////////////////

class UserConfig </ help="VexBridge - Vexilon Bridge for Attract-Mode" />
{
	</ label="Command", help="Path to CuevaneV2.exe", order=1 />
	command = "F:\\Arcade\\Vexilon\\CuevaneV2.exe";

	</ label="Log File", help="Cuevane log file path (debug).", order=2 />
	log_file = "F:\\Arcade\\Vexilon\\data\\logs\\cuevane-io.log";

	</ label="Trace IO", help="Enable --trace-io on every call (debug).", order=3 />
	trace_io = "yes";
}

class VexBridge
{
	config = null;
	plugin_log = "F:\\Arcade\\Vexilon\\data\\logs\\vexbridge-plugin.log";

	constructor()
	{
		try { config = fe.get_config(); } catch ( e ) { config = {}; }
		fe.add_transition_callback( this, "on_transition" );

		log( "INIT" );
		dispatch( "--event FE_START" + system_part() );
		if ( !in_displays_menu() )
		{
			local name = current_name();
			if ( name != "" )
				dispatch( quote( name ) + " --event LIST_CHANGE" + system_part() );
		}
	}

	// One line per call; the file is opened and closed every time so that
	// nothing is lost when the front-end ends. Failures (such as a missing
	// folder) are ignored.
	function log( text )
	{
		try
		{
			local f = file( plugin_log, "a" );
			foreach ( c in text + "\n" )
				f.writen( c, 'b' );
			f.close();
		}
		catch ( e ) {}
	}

	function setting( key )
	{
		if ( config == null || !( key in config ) || config[ key ] == null )
			return null;
		return config[ key ].tostring();
	}

	function repeat_text( text, count )
	{
		local out = "";
		for ( local i = 0; i < count; i++ )
			out += text;
		return out;
	}

	// A double-quoted argument that the dispatcher reads back as one value.
	function quote( value )
	{
		local text = null;
		try { text = value.tostring(); } catch ( e ) { text = null; }
		if ( text == null )
			return "\"\"";

		local out = "\"";
		local slashes = 0;
		foreach ( c in text )
		{
			if ( c == '\\' )
			{
				slashes++;
				continue;
			}
			if ( c == '"' )
				out += repeat_text( "\\", slashes * 2 + 1 ) + "\"";
			else
				out += repeat_text( "\\", slashes ) + c.tochar();
			slashes = 0;
		}
		return out + repeat_text( "\\", slashes * 2 ) + "\"";
	}

	function in_displays_menu()
	{
		try { return fe.list.display_index == -1; } catch ( e ) {}
		return false;
	}

	function current_name()
	{
		try
		{
			local name = fe.game_info( Info.Name );
			if ( name != null )
				return name.tostring();
		}
		catch ( e ) {}
		return "";
	}

	// In the displays menu the current entry is a display, and its name stands
	// for the system; in a game list the current game's emulator does.
	function system_part()
	{
		local value = "";
		try
		{
			if ( in_displays_menu() )
				value = fe.game_info( Info.Name );
			else
				value = fe.game_info( Info.Emulator );
			value = ( value == null ) ? "" : value.tostring();
		}
		catch ( e ) { value = ""; }
		if ( value == "" )
			return "";
		return " --system " + quote( value );
	}

	function trace_part()
	{
		local on = true;
		try { on = ( setting( "trace_io" ).tolower() == "yes" ); } catch ( e ) { on = true; }
		if ( !on )
			return "";

		local out = " --trace-io";
		local log_file = setting( "log_file" );
		if ( log_file != null && log_file != "" )
			out += " --log-file " + quote( log_file );
		return out;
	}

	function dispatch( args )
	{
		local exe = setting( "command" );
		if ( exe == null )
			exe = "";
		local full = args + trace_part();
		log( "DISPATCH exe=" + exe + " args=" + full );
		try
		{
			fe.plugin_command_bg( exe, full );
		}
		catch ( e )
		{
			try { fe.plugin_command( exe, full ); } catch ( e2 ) {}
		}
	}

	function list_change()
	{
		if ( in_displays_menu() )
			dispatch( "--event LIST_CHANGE" + system_part() );
		else
			dispatch( quote( current_name() ) + " --event LIST_CHANGE" + system_part() );
	}

	function screen_saver_active()
	{
		try { return ScreenSaverActive; } catch ( e ) {}
		return false;
	}

	// Game ends show as FromGame and only refresh the list's lights: the
	// dispatcher is never sent GAME_QUIT.
	function on_transition( ttype, var, ttime )
	{
		if ( screen_saver_active() )
			return false;

		switch ( ttype )
		{
		case Transition.ToGame:
			dispatch( quote( current_name() ) + " --event GAME_START" + system_part() );
			break;

		case Transition.FromGame:
		case Transition.ToNewList:
		case Transition.ToNewSelection:
		case Transition.FromOldSelection:
			list_change();
			break;

		case Transition.StartLayout:
			if ( var == FromTo.ScreenSaver )
			{
				dispatch( "--event SCREENSAVER_STOP" + system_part() );
				if ( !in_displays_menu() )
					dispatch( quote( current_name() ) + " --event LIST_CHANGE" + system_part() );
			}
			break;

		case Transition.EndLayout:
			if ( var == FromTo.ScreenSaver )
				dispatch( "--event SCREENSAVER_START" + system_part() );
			else if ( var == FromTo.Frontend )
				dispatch( "--event FE_QUIT" + system_part() );
			break;
		}
		return false;
	}
}

fe.plugin[ "VexBridge" ] <- VexBridge();
)nut";

std::string without_carriage_returns(std::string text) {
    // A checkout that turns line ends into CR LF must not change the script.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

}  // namespace

const std::string& vexbridge_plugin_script() {
    static const std::string text = without_carriage_returns(SCRIPT_TEXT);
    return text;
}

}  // namespace vx::app
