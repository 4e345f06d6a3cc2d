# A short tour of the Logging app. Run it with:  ./run examples/logging.tcl
#
# The host has already loaded the app: the main log is open under a temporary name and every
# host message of the logged types is appended to it.

proc show {label path} {
    set channel [open $path rb]
    set content [read $channel]
    close $channel
    puts [format "%-28s %s" $label $path]
    puts "    [string map [list \n "\n    "] [string trimright $content]]"
}

set work [file join [pwd] logging-example]
file delete -force $work
file mkdir [file join $work first] [file join $work second]

puts "main log (temporary):        [GetLogFile]"
Messaging::SendMsg 1 "host started\n"
Messaging::SendMsg 3 "a warning\n"

# The debug log takes a wider set of types (5 is debugging detail), without the gate.
RegisterDebugLogListener
puts "debug log (temporary):       [GetLogFile -debug]"
Messaging::SendMsg 5 "debug detail: only in the debug log\n"

# While the host's gate answers false, the main log takes nothing; the debug log still does.
rename Messaging::ShowMessageInLog savedGate
proc Messaging::ShowMessageInLog {} {return 0}
Messaging::SendMsg 1 "while the gate is closed\n"
rename Messaging::ShowMessageInLog {}
rename savedGate Messaging::ShowMessageInLog

# The first move renames both logs to zorv.log and zorvdbg.log in the directory ...
MoveLogs [file join $work first]
Messaging::SendMsg 1 "after the first move\n"

# ... and a later move copies them into the next directory and goes on writing there.
MoveLogs [file join $work second]
Messaging::SendMsg 1 "after the second move\n"

show "first/zorv.log:" [file join $work first zorv.log]
show "second/zorv.log:" [file join $work second zorv.log]
show "second/zorvdbg.log:" [GetLogFile -debug]

# A move that cannot be done is an error; the logs stay where they are and lose nothing.
if {[catch {MoveLogs [file join $work no such directory]} message]} {
    puts "MoveLogs failed as expected: $message"
}
puts "main log is still:           [GetLogFile]"

# Message type 16 closes both logs.
Messaging::SendMsg 16 ""
puts "after type 16, GetLogFile answers: \"[GetLogFile]\""
