# cmake -DBUILD_DIR=... -DNAME=... -DEPOCH=... -DTAR=... -DGZIP=... -P pack_tarball.cmake
# Installs the build in BUILD_DIR under a scratch folder NAME and packs that folder, its own entry
# included, into BUILD_DIR/NAME.tar.gz. The archive is the same bytes whoever packs it, under any
# umask: names sorted, every time EPOCH, owner and group root, folders and programs rwxr-xr-x and
# the other files rw-r--r--, and gzip -n keeps the name and time out of its header.
if(NOT TAR)
    message(FATAL_ERROR "The tarball is packed with GNU tar, which this machine lacks: apt-get install tar")
endif()
set(stage "${BUILD_DIR}/packaging/tarball")
file(REMOVE_RECURSE "${stage}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${stage}/${NAME}"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND ${TAR} --create --format=gnu --sort=name --mtime=@${EPOCH} --owner=0 --group=0
            --numeric-owner --mode=u+rwX,go=rX --directory "${stage}" "${NAME}"
    COMMAND ${GZIP} -9n
    OUTPUT_FILE "${BUILD_DIR}/${NAME}.tar.gz"
    COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${stage}")
