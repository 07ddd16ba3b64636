# The portable tarball: `cmake --workflow --preset portable` builds the target `tarball` of the
# release build, which packs what `cmake --install` installs (cmake/install.cmake), the fully
# static programs, into build/release/costtools-VERSION-linux-ARCH.tar.gz, all under one top
# folder of that name. The Debian package is made by debhelper from debian/, not here.
string(TOLOWER "${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}"
       costtools_tarball_name)
find_program(COSTTOOLS_TAR tar)
add_custom_target(tarball
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DNAME=${costtools_tarball_name}
            -DEPOCH=${COSTTOOLS_SOURCE_DATE_EPOCH} -DTAR=${COSTTOOLS_TAR} -DGZIP=${COSTTOOLS_GZIP}
            -P ${CMAKE_CURRENT_LIST_DIR}/pack_tarball.cmake
    BYPRODUCTS ${PROJECT_BINARY_DIR}/${costtools_tarball_name}.tar.gz
    COMMENT "Packing ${costtools_tarball_name}.tar.gz"
    VERBATIM)
add_dependencies(tarball streamcost linecost costtools_man_pages)
if(TARGET costtools_package_docs)
    add_dependencies(tarball costtools_package_docs)
endif()
