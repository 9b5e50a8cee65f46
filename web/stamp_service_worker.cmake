# Writes the page's service worker: web/service_worker.js with the files it keeps and their
# SHA-256 digests filled in, and the version named by them all, so that any change to any file
# is a new version.
# usage: cmake -DDIR=build/web -DTEMPLATE=web/service_worker.js -DOUTPUT=build/web/sw.js
#              "-DFILES=index.html;page.js;..." -P stamp_service_worker.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable DIR TEMPLATE OUTPUT FILES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "stamp_service_worker.cmake needs -D${variable}=...")
  endif()
endforeach()

set(entries "")
set(summary "")
list(SORT FILES)
foreach(name ${FILES})
  if(NOT EXISTS ${DIR}/${name})
    message(FATAL_ERROR "the page's file ${DIR}/${name} is missing")
  endif()
  file(SHA256 ${DIR}/${name} digest)
  if(entries)
    string(APPEND entries ",\n")
  endif()
  string(APPEND entries "  \"${name}\": \"${digest}\"")
  string(APPEND summary "${name} ${digest}\n")
endforeach()
string(SHA256 version "${summary}")
string(SUBSTRING ${version} 0 16 VERSION)
set(FILES_JSON "{\n${entries}\n}")

file(READ ${TEMPLATE} text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
string(REPLACE "@FILES@" "${FILES_JSON}" text "${text}")
file(WRITE ${OUTPUT}.part "${text}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
