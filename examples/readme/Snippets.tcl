# Turns the C++ blocks of README.md into sources that the build compiles and the tests run.
#
#   tclsh Snippets.tcl README.md OUTDIR
#
# The one block that defines InitApp becomes OUTDIR/ReadmePlugin.cpp, a plug-in module. Every
# other block becomes a test of OUTDIR/ReadmeSnippets_test.cpp, run in a fresh host: its
# #include lines go to the top of the file, its other lines into the test's body, each marked
# with its README line so that a compiler error points there.
#
# A line "CODE;  // RESULT" whose comment reads as a result is checked as well:
#   EXPR;            // "text"          the statement's value
#   TYPE NAME = ...; // 42              the declared variable's value
#   CODE;            // NAME is {...}   a variable's value after the statement
# joined by "; ", optionally followed by ", words" or " (words)". A result is a string
# literal, a number, true, false, or {...} (a list of strings). A comment that begins like a
# result but does not read as one is an error, so that no result shown goes unchecked.

lassign $argv readme outdir
set channel [open $readme]
set lines [split [read $channel] \n]
close $channel

set literal {"(?:[^"\\]|\\.)*"|-?[0-9]+(?:\.[0-9]+)?|true|false|\{[^{}]*\}}

proc cppValue {text} {
    if {[string index $text 0] eq "\{"} {
        return "std::vector<std::string>$text"
    }
    if {[string index $text 0] eq "\""} {
        return "std::string($text)"
    }
    return $text
}

# The checks a result comment asks for after CODE, or {} when the comment is prose.
proc resultChecks {code comment where} {
    global literal
    if {![regexp "^(?:$literal|\[A-Za-z_\]\\w* is )" $comment]} {
        return {}
    }
    set checks {}
    set rest $comment
    while 1 {
        if {[regexp "^(\[A-Za-z_\]\\w*) is ($literal)(.*)$" $rest -> name value rest]} {
            lappend checks "EXPECT_EQ(Shown($name), ([cppValue $value]));"
        } elseif {[regexp "^($literal)(.*)$" $rest -> value rest]} {
            if {[regexp {^[A-Za-z_][\w:<>]*\s+([A-Za-z_]\w*)\s*=} $code -> name]} {
                lappend checks "EXPECT_EQ(Shown($name), ([cppValue $value]));"
            } else {
                lappend checks "EXPECT_EQ(Shown(($code)), ([cppValue $value]));"
                set code ""
            }
        } else {
            error "$where: a result that does not read as one: // $comment"
        }
        if {[string match {; *} $rest]} {
            set rest [string range $rest 2 end]
            continue
        }
        if {$rest eq "" || [string match {, *} $rest] || [string match { (*)} $rest]} {
            break
        }
        error "$where: a result that does not read as one: // $comment"
    }
    return [list $code $checks]
}

set plugin {}
set includes {}
set tests {}
set block {}
set start 0
set number 0
foreach line $lines {
    incr number
    if {$start == 0} {
        if {[string trim $line] eq "```cpp"} {
            set start [expr {$number + 1}]
            set block {}
        }
        continue
    }
    if {[string trim $line] ne "```"} {
        lappend block $line
        continue
    }
    if {[string match "*int InitApp()*" [join $block \n]]} {
        if {$plugin ne ""} {
            error "$readme:$start: a second block defines InitApp"
        }
        set plugin "#line $start \"$readme\"\n[join $block \n]\n"
    } else {
        set body {}
        set n $start
        foreach text $block {
            if {[regexp {^\s*#include } $text]} {
                lappend includes $text
            } elseif {[regexp {^(\s*)(.*;)\s*//\s*(.*)$} $text -> indent code comment]
                      && [set checked [resultChecks [string range $code 0 end-1] $comment \
                                           "$readme:$n"]] ne ""} {
                lassign $checked code checks
                append body "#line $n \"$readme\"\n"
                if {$code ne ""} {
                    append body "$indent$code;\n"
                }
                foreach check $checks {
                    append body "$indent$check\n"
                }
            } else {
                append body "#line $n \"$readme\"\n$text\n"
            }
            incr n
        }
        append tests "TEST_F(CReadmeSnippetTest, Line$start) {\n  if (!OnPosix()) {\n    GTEST_SKIP() << \"the README shows the results of POSIX systems\";\n  }\n$body  EXPECT_TRUE(Errors().empty()) << Errors().front();\n}\n\n"
    }
    set start 0
}
if {$plugin eq ""} {
    error "$readme: no block defines InitApp"
}

proc writeIfChanged {file text} {
    if {[file exists $file]} {
        set channel [open $file]
        set old [read $channel]
        close $channel
        if {$old eq $text} {
            return
        }
    }
    set channel [open $file w]
    puts -nonewline $channel $text
    close $channel
}

file mkdir $outdir
writeIfChanged [file join $outdir ReadmePlugin.cpp] \
    "// Made by Snippets.tcl from the plug-in block of $readme.\n$plugin"
writeIfChanged [file join $outdir ReadmeSnippets_test.cpp] "// Made by Snippets.tcl from the C++ blocks of $readme.
[join [lsort -unique $includes] \n]
#include \"ReadmeSnippet.h\"

namespace \{

$tests\}  // namespace
"
