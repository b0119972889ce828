/*
 * Supplies the complete text of the front-end plug-in as one string that lives until the program
 * ends. The text sits in a raw literal and passes once, on the first request, through a filter
 * that drops carriage returns; later requests get the same object. The script runs inside the
 * front-end, not in this program: its constructor registers one transition callback, which turns
 * transitions into dispatcher command lines, quotes the arguments by platform and tries a
 * background start before a waiting one. Two marks in the front-end's lasting table, where there
 * is one, hold the start event to one per run.
 */
#include "plugin_script.hpp"

#include <algorithm>

namespace vx::app {

namespace {

// The script is compiled in rather than shipped as an asset: the installer
// must write exactly this text wherever the program runs, and an asset file
// could be missing or edited by hand.
//
// Names handed to the dispatcher stay one argument each and cannot add
// options or run anything: on Windows they are quoted with the rules the C
// runtime uses to split a command line; elsewhere the front-end splits the
// arguments with shell word rules (expanding "$" and backticks), so every
// argument is single-quoted.
constexpr const char* SCRIPT_TEXT = R"nut(///////////////////////////////////////////////////////////////////////////////
//
// VexBridge - Vexilon Bridge for Attract-Mode
//
// Calls CuevaneV2.exe for Attract-Mode transitions: the front-end's start and
// quit, list and selection changes, game starts and the screen saver. Each
// call starts the dispatcher in the background and does not wait for it.
//
// The front-end builds a new script machine and creates this plug-in again
// at every layout load (start-up, intro, screen saver start and stop, a
// display with another layout), so nothing is sent from the constructor:
// every event comes from the transition that stands for it.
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
	windows = false;
	plugin_log = "";

	constructor()
	{
		try { config = fe.get_config(); } catch ( e ) { config = {}; }
		windows = on_windows();
		plugin_log = own_log_path();
		fe.add_transition_callback( this, "on_transition" );
		log( "INIT" );
	}

	function on_windows()
	{
		// A front-end without the OS constant: the command's path tells.
		try { return OS == "Windows"; } catch ( e ) {}
		local exe = setting( "command" );
		return exe != null && exe.find( "\\" ) != null;
	}

	// On Windows the fixed file of the installation. Elsewhere beside the
	// configured log file, or nowhere: a Windows path there would create a
	// file of that literal name in the front-end's working folder.
	function own_log_path()
	{
		if ( windows )
			return "F:\\Arcade\\Vexilon\\data\\logs\\vexbridge-plugin.log";
		local log_file = setting( "log_file" );
		if ( log_file == null )
			return "";
		local cut = -1;
		for ( local i = 0; i < log_file.len(); i++ )
			if ( log_file[ i ] == '/' )
				cut = i;
		if ( cut < 0 )
			return "";
		return log_file.slice( 0, cut + 1 ) + "vexbridge-plugin.log";
	}

	// One line per call; the file is opened and closed every time so that
	// nothing is lost when the front-end ends. Failures (such as a missing
	// folder) are ignored.
	function log( text )
	{
		if ( plugin_log == "" )
			return;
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

	function as_text( value )
	{
		// A value that cannot be written as text has no text.
		try { return value.tostring(); } catch ( e ) {}
		return null;
	}

	// One argument as the dispatcher's C runtime splits its command line on
	// Windows: in double quotes, a double quote inside as \", and the
	// backslashes in front of a double quote (or of the closing one) doubled.
	function quote_windows( text )
	{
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

	// One argument as the front-end splits it elsewhere (shell word rules):
	// in single quotes, where nothing is expanded; a single quote inside
	// closes the quotes, stands escaped and opens them again.
	function quote_shell( text )
	{
		local out = "'";
		foreach ( c in text )
		{
			if ( c == '\'' )
				out += "'\\''";
			else
				out += c.tochar();
		}
		return out + "'";
	}

	function quote( value )
	{
		local text = as_text( value );
		if ( text == null )
			text = "";
		return windows ? quote_windows( text ) : quote_shell( text );
	}

	// A word of the dispatcher's own (an option or an event name).
	function word( text )
	{
		return windows ? text : quote_shell( text );
	}

	function in_displays_menu()
	{
		// A front-end without display indexes has no displays menu.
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
		catch ( e ) {}  // no current game: no name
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
		return " " + word( "--system" ) + " " + quote( value );
	}

	function event_part( name )
	{
		return word( "--event" ) + " " + word( name );
	}

	function trace_part()
	{
		local on = true;
		try { on = ( setting( "trace_io" ).tolower() == "yes" ); } catch ( e ) { on = true; }
		if ( !on )
			return "";

		local out = " " + word( "--trace-io" );
		local log_file = setting( "log_file" );
		if ( log_file != null && log_file != "" )
			out += " " + word( "--log-file" ) + " " + quote( log_file );
		return out;
	}

	// The front-end's starts return false when the program cannot be run;
	// they do not raise.
	function dispatch( args )
	{
		local exe = setting( "command" );
		if ( exe == null || exe == "" )
		{
			log( "DISPATCH skipped: no command set" );
			return;
		}
		local program = windows ? quote_windows( exe ) : exe;
		local full = args + trace_part();
		log( "DISPATCH exe=" + program + " args=" + full );
		local started = false;
		try { started = fe.plugin_command_bg( program, full ); } catch ( e ) { started = false; }
		if ( started )
			return;
		log( "DISPATCH background start failed; running and waiting: " + program );
		local ran = false;
		try { ran = fe.plugin_command( program, full ); } catch ( e ) { ran = false; }
		if ( !ran )
			log( "DISPATCH failed: " + program );
	}

	function dispatch_event( name )
	{
		dispatch( event_part( name ) + system_part() );
	}

	// The current game's LIST_CHANGE (without a name in the displays menu).
	function list_change()
	{
		if ( in_displays_menu() )
			dispatch_event( "LIST_CHANGE" );
		else
			dispatch( quote( current_name() ) + " " + event_part( "LIST_CHANGE" ) + system_part() );
	}

	function screen_saver_active()
	{
		// A front-end without the constant has no screen saver to report.
		try { return ScreenSaverActive; } catch ( e ) {}
		return false;
	}

	function intro_active()
	{
		// A front-end without the constant has no intro to report.
		try { return IntroActive; } catch ( e ) {}
		return false;
	}

	// Front-end start is sent once per run of the front-end: on the first
	// layout start that is neither the intro nor the screen saver. A
	// displays menu with a layout of its own is loaded as a front-end start
	// too, each time it is shown, so the start is remembered as sent until
	// the front-end quits. The front-end's table that outlives the script
	// machine holds both marks: the start still due while the intro plays,
	// and the start sent.
	function remember( key, value )
	{
		// Without the lasting table nothing is remembered, and remembered()
		// below answers false: the start may then be sent again at a later
		// layout start.
		try { fe.nv[ key ] <- value; } catch ( e ) {}
	}

	function remembered( key )
	{
		try { return ( key in fe.nv ) && fe.nv[ key ] == true; }
		catch ( e ) {}
		return false;
	}

	function start_pending( value ) { remember( "vexbridge_start_pending", value ); }
	function is_start_pending() { return remembered( "vexbridge_start_pending" ); }
	function start_sent( value ) { remember( "vexbridge_start_sent", value ); }
	function was_start_sent() { return remembered( "vexbridge_start_sent" ); }

	// The front-end moves the selection after ToNewSelection, so only
	// FromOldSelection sees the new game as the current one. Game ends show as
	// FromGame and only refresh the list's lights: the dispatcher is never
	// sent GAME_QUIT.
	function on_transition( ttype, var, ttime )
	{
		// Quitting is sent whatever layout is shown, the screen saver's too.
		if ( ttype == Transition.EndLayout && var == FromTo.Frontend )
		{
			start_pending( false );
			start_sent( false );
			dispatch_event( "FE_QUIT" );
			return false;
		}

		if ( intro_active() )
		{
			if ( ttype == Transition.StartLayout && var == FromTo.Frontend && !was_start_sent() )
				start_pending( true );
			return false;
		}
		if ( screen_saver_active() )
			return false;

		switch ( ttype )
		{
		case Transition.StartLayout:
			if ( var == FromTo.Frontend || is_start_pending() )
			{
				start_pending( false );
				if ( !was_start_sent() )
				{
					start_sent( true );
					dispatch_event( "FE_START" );
				}
			}
			else if ( var == FromTo.ScreenSaver )
				dispatch_event( "SCREENSAVER_STOP" );
			break;

		case Transition.EndLayout:
			if ( var == FromTo.ScreenSaver )
				dispatch_event( "SCREENSAVER_START" );
			break;

		case Transition.ToGame:
			dispatch( quote( current_name() ) + " " + event_part( "GAME_START" ) + system_part() );
			break;

		case Transition.FromGame:
		case Transition.ToNewList:
		case Transition.FromOldSelection:
			list_change();
			break;
		}
		return false;
	}
}

fe.plugin[ "VexBridge" ] <- VexBridge();
)nut";

// Takes its text by value, so the literal becomes a string of its own here and the filter can edit
// it in place. Every carriage return goes, not just one in front of a line feed: a CR b gives ab.
// Only real carriage return bytes are meant; an escape written in the script, such as a backslash
// followed by n, is two ordinary characters in the raw literal and passes through unchanged. A
// script that needs a carriage return as content therefore has to write it as an escape.
std::string without_carriage_returns(std::string text) {
    // A checkout that turns line ends into CR LF must not change the script.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    // By now the text has its final length. For a CR LF b, four characters, std::remove moves the
    // kept ones forward and leaves one leftover at the end, and erase cuts that off, so three
    // remain; without the erase the leftover would reach plugin.nut. A parameter returned by name
    // is moved out, so the long text is not copied again.
    return text;
}

}  // namespace

// The text is the same for every installation: the operator's paths are not patched in here but go
// into the block the installer writes to the configuration. The defaults in UserConfig have to
// match the fixed paths in plugin_installer.cpp; the doubled backslashes of the script become
// single ones when the front-end parses it. With the game pacman, the emulator mame and trace_io
// set to no, a game start outside Windows sends 'pacman' '--event' 'GAME_START' '--system' 'mame',
// while on Windows only the two names are quoted, in double quotes.
const std::string& vexbridge_plugin_script() {
    // Built on the first call; the language lets one thread build it while others wait. Should the
    // allocation fail, the exception leaves through this call and the next call tries again; the
    // installer calls from inside its try block, so such a failure becomes its error text. The
    // conversion from the literal stops at the first zero byte, so the script must not hold one.
    // Nor may it hold a closing parenthesis followed by nut and a double quote, which would end
    // the raw literal early.
    static const std::string text = without_carriage_returns(SCRIPT_TEXT);
    // The reference stays valid after the return only because the string is static; with a plain
    // local it would dangle. The object is const and never changes once built, so callers can
    // share it without a lock, and one that needs a changed script has to edit a copy. The
    // installer passes it on as it is to replace_file_bytes.
    return text;
}

}  // namespace vx::app
