# Runs the example's commands in a shell that has loaded it beside the Logging app:
#   hexmor --app build/example/Example.so examples/plugin/example.tcl
# prints: {RUN ONE} 2 {Example Logging}
Messaging::SendMsg 1 "one\n"
Messaging::SendMsg 5 "not counted\n"
Messaging::SendMsg 1 "two\n"
set apps {}
foreach app [Hexmor::Apps] {
    lappend apps [lindex $app 0]
}
puts [list [ExampleName "/logs/run one.txt"] [ExampleHeard] [lsort $apps]]
