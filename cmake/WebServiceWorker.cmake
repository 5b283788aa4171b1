# cmake -DDIR=<page folder> -DTEMPLATE=<sw.js.in> -DFILES=<a,b,...> -P WebServiceWorker.cmake
# Writes DIR/sw.js for the files of one build, versioned by a hash over their contents, so a new
# build's page replaces the cached files of the last one.
set(contents "")
set(list "")
string(REPLACE "," ";" FILES "${FILES}")
foreach(f ${FILES})
  file(SHA256 ${DIR}/${f} sum)
  string(APPEND contents "${f} ${sum}\n")
  string(APPEND list "'${f}', ")
endforeach()
string(SHA256 version "${contents}")
string(SUBSTRING ${version} 0 16 KELVRA_WEB_VERSION)
string(REGEX REPLACE ", $" "" KELVRA_WEB_FILES "${list}")
configure_file(${TEMPLATE} ${DIR}/sw.js @ONLY)
