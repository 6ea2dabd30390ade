# Writes the site's service worker, SITE/sw.js: SOURCE with its list of files to keep (each with the
# start of its bytes' SHA-256 as its revision) and the build's id (which changes with any of them) in
# place of its two placeholders. The site keeps exactly FILES and the worker: a file an earlier build
# left there would otherwise be served, though no longer the game's.
# Run as cmake -DSITE=dir -DSOURCE=web/sw.js -DFILES="a;b" -P worker.cmake after the site is made.
cmake_minimum_required(VERSION 3.18)
set(worker sw.js)
set(revision_length 16)

file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE "${SITE}" "${SITE}/*")
foreach(name IN LISTS present)
    if(NOT name IN_LIST FILES AND NOT name STREQUAL worker)
        file(REMOVE "${SITE}/${name}")
    endif()
endforeach()

list(SORT FILES)
set(entries)
foreach(name IN LISTS FILES)
    if(NOT EXISTS "${SITE}/${name}")
        message(FATAL_ERROR "${SITE}/${name}: the build did not make it")
    endif()
    file(SHA256 "${SITE}/${name}" hash)
    string(SUBSTRING "${hash}" 0 ${revision_length} revision)
    list(APPEND entries "{\"url\":\"${name}\",\"revision\":\"${revision}\"}")
endforeach()
list(JOIN entries "," manifest)
set(manifest "[${manifest}]")
string(SHA256 build "${manifest}")
string(SUBSTRING "${build}" 0 ${revision_length} build)

function(fill placeholder value)
    string(FIND "${code}" "${placeholder}" first)
    string(FIND "${code}" "${placeholder}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "${SOURCE}: ${placeholder} must stand there exactly once")
    endif()
    string(REPLACE "${placeholder}" "${value}" code "${code}")
    set(code "${code}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE}" code)
fill("self.__WB_MANIFEST" "${manifest}")
fill("self.__SKIRMORA_BUILD" "\"${build}\"")
# Written only when it changes, so that a host's ETag and Last-Modified for it stay.
file(WRITE "${SITE}/${worker}.new" "${code}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${SITE}/${worker}.new" "${SITE}/${worker}")
file(REMOVE "${SITE}/${worker}.new")
