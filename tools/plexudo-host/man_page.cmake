# Writes the manual page plexudo-host(1) from the program's own help texts, so that the page
# says what --help says.
#   HOST     the program        OUTPUT   the page to write        VERSION  the project's version
function(help_of out)
  execute_process(COMMAND ${HOST} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${HOST} ${ARGN} --help failed")
  endif()
  # roff: a backslash is written \e, a line may not begin with a dot or an apostrophe.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(main)
set(page ".TH PLEXUDO-HOST 1 \"\" \"plexudo-host ${VERSION}\" \"User Commands\"
.SH NAME
plexudo\\-host \\- run the Plexudo plug-in on the reference DM library and host
.SH SYNOPSIS
.B plexudo\\-host
[\\fB\\-\\-module\\fR \\fIFILE\\fR] \\fBdemo\\fR|\\fBrun\\fR|\\fBvalidate\\fR [\\fIOPTIONS\\fR]
.br
.B plexudo\\-host \\-\\-version
.SH DESCRIPTION
plexudo\\-host loads the Plexudo plug-in module the way the Corvane capture application loads its
in-process component, and runs it on the reference platform: the reference host, the reference
DM client on an embedded library, and an operator that answers every form.
.PP
.nf
${main}.fi
")
foreach(command demo run validate check)
  help_of(text ${command})
  string(APPEND page ".SH \"${command}\"\n.nf\n${text}.fi\n")
endforeach()
string(APPEND page ".SH ENVIRONMENT
.TP
.B PLEXUDO_MODULE
the plug-in module to load when \\fB\\-\\-module\\fR is not given
.TP
.B XDG_DATA_HOME
the demo library is kept in \\fI\\$XDG_DATA_HOME/plexudo/\\fR (else \\fI~/.local/share/plexudo/\\fR)
.TP
.B NO_COLOR
no colour, as with \\fB\\-\\-no\\-color\\fR
.TP
.B TMPDIR
where each run makes its private work folder, removed when the run ends or is interrupted
.SH FILES
.TP
.I plexudo.so
the plug-in module: beside the program, or in \\fI../lib/plexudo/\\fR from it
.SH SEE ALSO
The scenario format (scenarios.md) and the reference DM client (reference-dm.md) in the
project's documentation folder.
")
file(WRITE ${OUTPUT} "${page}")
