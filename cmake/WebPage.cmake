# cmake -DBUILD=<program folder> -DSOURCE=<app/web> -DPAGE=<page folder> -DPYTHON=<python3>
#       -DCOMPRESS=<compress.py> -P WebPage.cmake
# Writes the page folder that kelvra-server serves, and nothing else in it: each file the page
# loads under a name with its content's hash ("kelvra-match.3f9a2c1e77b0.wasm", served as
# immutable for a year), the page itself, its manifest and the service worker under their own
# names (revalidated on every visit: they name the others), and .gz and .br copies beside them.
# The service worker's cache is versioned by a hash over every file, so a new build's page
# replaces the cached files of the last one.
set(hashed kelvra-match.js kelvra-match.wasm kelvra-match.data page.css offline.js
  icon-180.png icon-192.png icon-512.png icon-maskable-512.png)

file(REMOVE_RECURSE ${PAGE})
file(MAKE_DIRECTORY ${PAGE})

# NAME.EXT as NAME.HASH.EXT, the hash holding a digit and a letter (as the server's test for a
# content hash wants).
function(hashed_copy from base out_var)
  file(SHA256 ${from} sum)
  set(length 12)
  string(SUBSTRING ${sum} 0 ${length} tag)
  while(NOT tag MATCHES "[0-9]" OR NOT tag MATCHES "[a-f]")
    math(EXPR length "${length} + 4")
    string(SUBSTRING ${sum} 0 ${length} tag)
  endwhile()
  string(REGEX REPLACE "^([^.]+)\\.(.+)$" "\\1.${tag}.\\2" name ${base})
  file(COPY_FILE ${from} ${PAGE}/${name})
  set(${out_var} ${name} PARENT_SCOPE)
endfunction()

set(names "")
foreach(f ${hashed})
  hashed_copy(${BUILD}/${f} ${f} name)
  string(MAKE_C_IDENTIFIER ${f} key)
  set(NAME_${key} ${name})
  list(APPEND names ${name})
endforeach()

# The program finds its WebAssembly and data under their hashed names (Module.locateFile).
set(KELVRA_PAGE_FILES "{ 'kelvra-match.wasm': '${NAME_kelvra_match_wasm}', 'kelvra-match.data': '${NAME_kelvra_match_data}' }")
configure_file(${SOURCE}/boot.js.in ${BUILD}/boot.js @ONLY)
hashed_copy(${BUILD}/boot.js boot.js NAME_boot_js)
list(APPEND names ${NAME_boot_js})
configure_file(${SOURCE}/index.html.in ${PAGE}/index.html @ONLY)
configure_file(${SOURCE}/manifest.webmanifest.in ${PAGE}/manifest.webmanifest @ONLY)

set(contents "")
set(list "'./', 'manifest.webmanifest'")
foreach(name ${names})
  string(APPEND list ", '${name}'")
endforeach()
foreach(name index.html manifest.webmanifest ${names})
  file(SHA256 ${PAGE}/${name} sum)
  string(APPEND contents "${name} ${sum}\n")
endforeach()
string(SHA256 version "${contents}")
string(SUBSTRING ${version} 0 16 KELVRA_WEB_VERSION)
set(KELVRA_WEB_FILES ${list})
configure_file(${SOURCE}/sw.js.in ${PAGE}/sw.js @ONLY)

set(compressed "")
foreach(name index.html manifest.webmanifest sw.js ${names})
  if(name MATCHES "\\.(html|js|wasm|data|css|webmanifest)$")
    list(APPEND compressed ${PAGE}/${name})
  endif()
endforeach()
execute_process(COMMAND ${PYTHON} ${COMPRESS} ${compressed} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot compress the page's files")
endif()
