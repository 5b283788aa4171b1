# The layers, checked before any library compiles (cmake/CheckLayers.cmake; the order is written
# in src/README.md). Included once every library is defined. A folder of engine/ or src/ may reach
# its own files and those of the folders whose libraries its library links (so the game's folders
# each reach only the folders beneath them, and the engine reaches no game folder); besides:
#   - only the scenes reach the program shell (engine/app), and no game folder names SDL or curl
#     headers (the engine wraps them);
#   - server/ reaches neither engine/ nor src/, except the board library's replay header and what
#     that includes.
set(KELVRA_SHELL_LAYERS scenes)
set(KELVRA_SERVER_REACHES src/board/LevelReplay.h)

get_property(kelvra_checked GLOBAL PROPERTY KELVRA_CHECKED_LIBRARIES)
foreach(entry ${kelvra_checked})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 dir)
  list(GET pair 1 lib)
  set(kelvra_folder_of_${lib} ${dir})
endforeach()

# The folders of the checked libraries that `lib` links, itself included, transitively.
function(kelvra_linked_folders lib out)
  set(seen "")
  set(todo ${lib})
  set(dirs "")
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(DEFINED kelvra_folder_of_${t})
      list(APPEND dirs ${kelvra_folder_of_${t}})
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(own ${t} LINK_LIBRARIES)
      if(own)
        list(APPEND links ${own})
      endif()
    endif()
    get_target_property(usage ${t} INTERFACE_LINK_LIBRARIES)
    if(usage)
      list(APPEND links ${usage})
    endif()
    foreach(l ${links})
      if(NOT l MATCHES "^\\$<|::")
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES dirs)
  set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

set(kelvra_groups "")
set(kelvra_check_libs "")
set(kelvra_rules "set(CHECK_SOURCE_ROOT \"${CMAKE_SOURCE_DIR}\")\nset(CHECK_BINARY_ROOT \"${CMAKE_BINARY_DIR}\")\n")
foreach(entry ${kelvra_checked})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 dir)
  list(GET pair 1 lib)
  kelvra_linked_folders(${lib} allowed)
  list(APPEND kelvra_groups ${dir})
  list(APPEND kelvra_check_libs ${lib})
  string(APPEND kelvra_rules "set(CHECK_ALLOWED_${dir} \"${allowed}\")\n"
    "set(CHECK_INCLUDES_${dir} \"$<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>\")\n")
  if(dir MATCHES "^src/([a-z]+)$")
    if(NOT CMAKE_MATCH_1 IN_LIST KELVRA_SHELL_LAYERS)
      string(APPEND kelvra_rules "set(CHECK_DENIED_${dir} engine/app)\n"
        "set(CHECK_DENIED_REASON_${dir} \"only the scenes reach the program shell\")\n")
    endif()
    string(APPEND kelvra_rules "set(CHECK_ANGLE_DENIED_${dir} \"^(SDL|curl/)\")\n"
      "set(CHECK_ANGLE_REASON_${dir} \"the game reaches SDL and curl through the engine\")\n")
  endif()
endforeach()
if(TARGET kelvra_server_lib)
  list(APPEND kelvra_groups server)
  list(APPEND kelvra_check_libs kelvra_server_lib)
  string(APPEND kelvra_rules "set(CHECK_ALLOWED_server server)\n"
    "set(CHECK_REACHES_server \"${KELVRA_SERVER_REACHES}\")\n"
    "set(CHECK_INCLUDES_server \"$<TARGET_PROPERTY:kelvra_server_lib,INCLUDE_DIRECTORIES>\")\n")
endif()
string(APPEND kelvra_rules "set(CHECK_GROUPS \"${kelvra_groups}\")\n")
set(KELVRA_LAYER_RULES ${CMAKE_BINARY_DIR}/layer_rules.cmake)
file(GENERATE OUTPUT ${KELVRA_LAYER_RULES} CONTENT "${kelvra_rules}")

set(kelvra_checked_globs "")
foreach(dir ${kelvra_groups})
  list(APPEND kelvra_checked_globs ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
endforeach()
file(GLOB_RECURSE kelvra_checked_files CONFIGURE_DEPENDS ${kelvra_checked_globs})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layer_check.stamp
  COMMAND ${CMAKE_COMMAND} -DRULES=${KELVRA_LAYER_RULES} -DSTAMP=${CMAKE_BINARY_DIR}/layer_check.stamp
          -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  DEPENDS ${kelvra_checked_files} ${KELVRA_LAYER_RULES} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking what the includes of engine/, src/ and server/ reach")
add_custom_target(kelvra_layer_check DEPENDS ${CMAKE_BINARY_DIR}/layer_check.stamp)
foreach(lib ${kelvra_check_libs})
  add_dependencies(${lib} kelvra_layer_check)
endforeach()
