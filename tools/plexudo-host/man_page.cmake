# Writes the manual page plexudo-host(1) with help2man from the program's own help texts: the
# program's --help, then a section for each command it lists (its --help), so that the page
# says what --help says, wrapped by the reader's man.
#   HOST      the program        OUTPUT   the page to write        HELP2MAN  help2man
#   VERSION   the project's version
execute_process(COMMAND ${HOST} --help OUTPUT_VARIABLE main RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${HOST} --help failed")
endif()
# The commands: the names under "Subcommands:", each at the start of an indented line.
string(REGEX MATCH "Subcommands:\n(  [^\n]*\n)+" listed "${main}")
string(REGEX MATCHALL "\n  [a-z]+ " names "${listed}")
set(commands)
foreach(name ${names})
  string(STRIP "${name}" name)
  list(APPEND commands ${name})
endforeach()
if(NOT commands)
  message(FATAL_ERROR "no commands found in ${HOST} --help")
endif()

set(include "[NAME]
plexudo-host \\- run the Plexudo plug-in on the reference DM library and host
[>DESCRIPTION]
.PP
plexudo\\-host loads the Plexudo plug-in module the way the Corvane capture application loads its
in-process component, and runs it on the reference platform: the reference host, the reference
DM client on an embedded library, and an operator that answers every form.
\\fBrun\\fR, \\fBsweep\\fR and \\fBvalidate\\fR run the plug-in in child processes: a plug-in that
crashes or hangs fails the file it ran, and the run goes on.
The global options may also follow the command.
")
foreach(command ${commands})
  execute_process(COMMAND ${HELP2MAN} --no-info "--help-option=${command} --help" --version-option=--version ${HOST}
                  OUTPUT_VARIABLE page RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "help2man for ${command} failed")
  endif()
  # The command's synopsis, description and options; the exit codes are the program's.
  string(FIND "${page}" ".SH SYNOPSIS\n" start)
  string(SUBSTRING "${page}" ${start} -1 page)
  string(FIND "${page}" ".SS \"Exit codes:\"" end)
  if(end GREATER -1)
    string(SUBSTRING "${page}" 0 ${end} page)
  endif()
  string(REPLACE ".SH SYNOPSIS\n" "" page "${page}")
  string(REPLACE ".SH DESCRIPTION\n" ".br\n" page "${page}")
  string(REPLACE ".SH OPTIONS\n" ".SS \"Options:\"\n" page "${page}")
  string(TOUPPER "${command}" title)
  string(APPEND include "[COMMAND ${title}]\n${page}")
endforeach()
string(APPEND include "[ENVIRONMENT]
.TP
.B PLEXUDO_MODULE
the plug-in module to load when \\fB\\-\\-module\\fR is not given (a bare file name is one in the
current folder)
.TP
.B XDG_DATA_HOME
the demo library is kept in \\fI$XDG_DATA_HOME/plexudo/\\fR (else \\fI~/.local/share/plexudo/\\fR)
.TP
.B NO_COLOR
no colour, as with \\fB\\-\\-no\\-color\\fR
.TP
.B TMPDIR
where each run makes its private work folder, removed when the run ends or is interrupted
[FILES]
.TP
.I plexudo.so
the plug-in module: beside the program, or in \\fI../lib/plexudo/\\fR from it
[SEE ALSO]
The scenario format (scenarios.md), the reference DM client (reference-dm.md) and the fault
sweep (reliability.md) in the project's documentation folder (share/doc/plexudo).
")
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(WRITE ${folder}/plexudo-host.h2m "${include}")
execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --include=${folder}/plexudo-host.h2m
                        --version-option=--version --output=${OUTPUT} ${HOST}
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
