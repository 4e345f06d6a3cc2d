# Runs one tcltest file in the host shell and exits with 0 only when at least one test ran and
# none failed:
#   hexmor ?OPTION ...? RunTclTests.tcl FILE
# FILE runs in a fresh temporary directory (the working directory and tcltest's -tmpdir),
# removed afterwards. FILE may call tcltest::cleanupTests itself; the counts are kept across it.

package require tcltest 2

if {[llength $argv] != 1} {
    puts stderr "usage: $argv0 FILE"
    exit 2
}
set testFile [file normalize [lindex $argv 0]]
set argv {}
set argc 0

namespace eval ::RunTclTests {
    variable passed 0
    variable failed 0
    variable skipped 0

    # Adds tcltest's counts to the totals; tcltest clears them in cleanupTests.
    proc Collect {} {
        variable passed
        variable failed
        variable skipped
        incr passed $::tcltest::numTests(Passed)
        incr failed $::tcltest::numTests(Failed)
        incr skipped $::tcltest::numTests(Skipped)
    }

    proc MakeTempDir {} {
        set base [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : [::tcltest::temporaryDirectory]}]
        if {![file isdirectory $base]} {
            set base /tmp
        }
        for {set i 0} {$i < 100} {incr i} {
            set dir [file join $base hexmor-tcltest-[pid]-[clock clicks]-$i]
            if {![file exists $dir]} {
                file mkdir $dir
                return [file normalize $dir]
            }
        }
        error "cannot make a temporary directory under $base"
    }
}

rename ::tcltest::cleanupTests ::tcltest::RunTclTestsRealCleanup
proc ::tcltest::cleanupTests {args} {
    ::RunTclTests::Collect
    # The counts are already taken; what tcltest prints next is its usual summary.
    uplevel 1 [list ::tcltest::RunTclTestsRealCleanup {*}$args]
}

set tempDir [::RunTclTests::MakeTempDir]
::tcltest::configure -tmpdir $tempDir -testdir [file dirname $testFile] -singleproc 1
set startDir [pwd]
cd $tempDir

set code [catch {uplevel #0 [list source $testFile]} message options]
if {$::tcltest::numTests(Total) > 0} {
    ::tcltest::cleanupTests
}
cd $startDir
catch {file delete -force -- $tempDir}

if {$code != 0 && $code != 2} {
    puts stderr "error in $testFile: [dict get $options -errorinfo]"
    exit 1
}
set passed $::RunTclTests::passed
set failed $::RunTclTests::failed
if {$failed > 0} {
    puts stderr "[file tail $testFile]: $failed test(s) failed"
    exit 1
}
if {$passed == 0} {
    puts stderr "[file tail $testFile]: no test ran"
    exit 1
}
exit 0
