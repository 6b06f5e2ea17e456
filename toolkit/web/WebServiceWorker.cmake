# Writes the page's service worker (quillow-sw.js.in) with the files it keeps
# and a digest of them, so that any change to the page makes a new worker and
# a new cache. Run as a script (cmake -P) once the page's files are built:
#   -DTEMPLATE= -DOUTPUT= -DFOLDER= -DFILES=a;b;c -DPROJECT_VERSION=
set(digests "")
set(QUILLOW_CACHED_FILES "")
foreach(file IN LISTS FILES)
    file(MD5 ${FOLDER}/${file} digest)
    string(APPEND digests "${file}:${digest};")
    if(QUILLOW_CACHED_FILES)
        string(APPEND QUILLOW_CACHED_FILES ", ")
    endif()
    string(APPEND QUILLOW_CACHED_FILES "\"${file}\"")
endforeach()
string(MD5 QUILLOW_PAGE_DIGEST "${digests}")
string(SUBSTRING ${QUILLOW_PAGE_DIGEST} 0 12 QUILLOW_PAGE_DIGEST)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
