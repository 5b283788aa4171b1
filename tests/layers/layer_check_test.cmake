# The layer check on small trees laid out like ours, with the build's own rules: each case adds
# one file with one include to a tree that passes, and the check must fail on it (naming the file
# and the include) or pass, as the case says.
#   cmake -DRULES=<build>/layer_rules.cmake -DCHECK=cmake/CheckLayers.cmake -DWORK=<dir> -P this
set(base
  "src/common/Text.h|#pragma once"
  "src/board/Board.h|#pragma once\n#include \"common/Text.h\""
  "src/board/ReplayRules.h|#pragma once"
  "src/board/LevelReplay.h|#pragma once\n#include \"board/ReplayRules.h\"\n#include <string>"
  "src/online/Reply.h|#pragma once\n#include \"common/Text.h\"\n#include \"engine/core/Core.h\""
  "engine/core/Core.h|#pragma once"
  "engine/app/Shell.h|#pragma once\n#include \"engine/core/Core.h\""
  "server/Server.h|#pragma once\n#include \"server/Store.h\""
  "server/Store.h|#pragma once")

# name | file | include | pass or fail
set(cases
  "spelled from the tree's root|src/online/Dodge.cpp|\"src/board/Board.h\"|fail"
  "relative to the including file|src/online/Dodge.cpp|\"../board/Board.h\"|fail"
  "in angle brackets|src/online/Dodge.cpp|<board/Board.h>|fail"
  "a folder above, spelled plainly|src/online/Dodge.cpp|\"board/Board.h\"|fail"
  "a folder beneath|src/board/Fine.cpp|\"common/Text.h\"|pass"
  "the engine from the game|src/board/Fine.cpp|\"engine/core/Core.h\"|pass"
  "the program shell outside the scenes|src/ui/Dodge.cpp|\"engine/app/Shell.h\"|fail"
  "the program shell from the scenes|src/scenes/Fine.cpp|\"engine/app/Shell.h\"|pass"
  "SDL from the game|src/board/Dodge.cpp|<SDL.h>|fail"
  "a game folder from the engine|engine/core/Dodge.cpp|\"../../src/board/Board.h\"|fail"
  "an engine folder it does not link|engine/core/Dodge.cpp|\"../app/Shell.h\"|fail"
  "the engine from the server|server/Dodge.cpp|\"../engine/core/Core.h\"|fail"
  "a game file from the server|server/Dodge.cpp|\"../src/board/Board.h\"|fail"
  "the replay header from the server|server/Fine.cpp|\"../src/board/LevelReplay.h\"|pass"
  "what the replay header includes|server/Fine.cpp|\"../src/board/ReplayRules.h\"|pass"
  "the server's own files|server/Fine.cpp|\"server/Store.h\"|pass")

set(root ${WORK}/tree)
set(wrong "")
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 include)
  list(GET parts 3 expected)
  file(REMOVE_RECURSE ${root})
  foreach(entry ${base})
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${entry}" ${start} -1 text)
    string(REPLACE "\\n" "\n" text "${text}")
    file(WRITE ${root}/${path} "${text}\n")
  endforeach()
  file(WRITE ${root}/${file} "#include ${include}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${RULES} -DROOT=${root} -P ${CHECK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
  string(FIND "${said}" "${file}: #include ${include}" named)
  if(expected STREQUAL "fail" AND (status EQUAL 0 OR named EQUAL -1))
    list(APPEND wrong "${name}: ${file} including ${include} should fail the check and name it, but it said: ${said}")
  elseif(expected STREQUAL "pass" AND NOT status EQUAL 0)
    list(APPEND wrong "${name}: ${file} including ${include} should pass, but it said: ${said}")
  endif()
endforeach()
file(REMOVE_RECURSE ${root})
if(wrong)
  list(JOIN wrong "\n  " text)
  message(FATAL_ERROR "The layer check judged wrongly:\n  ${text}")
endif()
message(STATUS "layer check: every case judged as expected")
