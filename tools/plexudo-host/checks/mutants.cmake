# Deliberately broken builds of the plug-in: each is the real module with one source file
# changed, so the sweep can show that it finds the fault. A mutant is the core's objects without
# that file, plus the changed copy compiled alone.
#
#   plexudo_mutant(NAME SOURCE src/... REPLACE "text" "changed text" [REPLACE ...])
#
# A CMake list splits at every semicolon, so a text writes one as @SEMICOLON@.
# When a text to change is no longer in the file, the mutant's test fails and says so: the
# check would otherwise pass without showing anything.
function(plexudo_mutant name)
  cmake_parse_arguments(MUTANT "" "SOURCE" "REPLACE" ${ARGN})
  set(source ${CMAKE_SOURCE_DIR}/${MUTANT_SOURCE})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  set(missing "")
  list(LENGTH MUTANT_REPLACE count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET MUTANT_REPLACE ${i} from)
    list(GET MUTANT_REPLACE ${j} to)
    string(REPLACE "@SEMICOLON@" ";" from "${from}")
    string(REPLACE "@SEMICOLON@" ";" to "${to}")
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
      set(missing "${from}")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
  endforeach()
  set(${name}_MISSING "${missing}" PARENT_SCOPE)
  if(NOT missing STREQUAL "")
    message(WARNING "mutant ${name}: ${MUTANT_SOURCE} no longer holds the text to change")
    return()
  endif()
  get_filename_component(file_name ${source} NAME)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/mutants/${name}/${file_name})
  file(WRITE ${copy}.new "${text}")
  file(COPY_FILE ${copy}.new ${copy} ONLY_IF_DIFFERENT)
  string(REGEX REPLACE "^src/" "" object ${MUTANT_SOURCE})
  string(REPLACE "." "\\." object ${object})
  add_library(${name} MODULE ${copy} "$<FILTER:$<TARGET_OBJECTS:plexudo_core>,EXCLUDE,/${object}\\.o$>")
  target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:plexudo_core,INTERFACE_INCLUDE_DIRECTORIES>)
  set_target_properties(${name} PROPERTIES PREFIX "" LINKER_LANGUAGE CXX EXCLUDE_FROM_ALL OFF
                        LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/plexudo.map)
  target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/plexudo.map -Wl,--no-undefined)
  add_dependencies(plexudo-host ${name})
endfunction()

# A trap that no longer catches everything: an error of the host's log inside the import
# handler reaches the host.
plexudo_mutant(plexudo_mutant_trap SOURCE src/adapters/import_class.cpp
  REPLACE "#include \"adapters/import_class.h\"" "#include <stdexcept>\n#include \"adapters/import_class.h\""
          "  } catch (...) {\n    const ErrorTrap trap@SEMICOLON@" "  } catch (const std::length_error&) {\n    const ErrorTrap trap@SEMICOLON@")
# The default pointer set back on the way out of a successful log-in only, not by the guard on
# every way out: every failure after the hourglass leaves it.
plexudo_mutant(plexudo_mutant_pointer SOURCE src/dm/session.cpp
  REPLACE "pointer_back_.emplace(" "pointer_back_.reset()@SEMICOLON@ (void)("
          "    edocs_.Connected = true@SEMICOLON@\n    return true@SEMICOLON@\n  }\n\n  EDocs_Class& edocs_@SEMICOLON@"
          "    edocs_.Connected = true@SEMICOLON@\n    if (screen_) screen_->SetMousePointer(MousePointer::Default)@SEMICOLON@\n    return true@SEMICOLON@\n  }\n\n  EDocs_Class& edocs_@SEMICOLON@")
# Filing that gives nothing back on a failure: the version it locked stays locked and the
# document stays selected for editing.
plexudo_mutant(plexudo_mutant_held SOURCE src/dm/held_document.cpp
  REPLACE "void HeldDocument::Undo() noexcept {\n" "void HeldDocument::Undo() noexcept {\n  if (source_) return@SEMICOLON@\n")
# A plug-in that crashes in the middle of a run (a full disconnect raises SIGSEGV), or, with
# PLEXUDO_MUTANT_HANG set, never returns from it: the host reports the file as failed with the
# signal and the step, and goes on with the next file.
plexudo_mutant(plexudo_mutant_crash SOURCE src/adapters/connection_class.cpp
  REPLACE "#include <functional>" "#include <chrono>\n#include <csignal>\n#include <cstdlib>\n#include <functional>\n#include <thread>"
          "void Connection_Class::IConnection_Disconnect(bool full_disconnect) {\n  try {"
          "void Connection_Class::IConnection_Disconnect(bool full_disconnect) {\n  if (full_disconnect && std::getenv(\"PLEXUDO_MUTANT_HANG\"))\n    for (@SEMICOLON@@SEMICOLON@) std::this_thread::sleep_for(std::chrono::hours(1))@SEMICOLON@\n  if (full_disconnect) std::raise(SIGSEGV)@SEMICOLON@\n  try {")
