# Installed forms of the program. Included from tests/CMakeLists.txt, this file registers the
# tests; run with `cmake -P`, it is the test itself (CASE = tree or deb):
#   tree  `cmake --install` into a scratch prefix: files where the resource lookup finds them
#         (<prefix>/share/veltrac beside <prefix>/bin), the installed veltrac-export exports a
#         project, the installed veltrac starts and shows its versioned title.
#   deb   `cpack -G DEB`: the control file names Poppler and the Qt runtime, the package holds
#         the programs, resources, desktop entry and icon; unpacked into a scratch root with
#         `dpkg -x`, its veltrac-export exports a project.

if(NOT CMAKE_SCRIPT_MODE_FILE)
    foreach(case tree deb)
        add_test(NAME install_${case}
            COMMAND ${CMAKE_COMMAND}
                -DCASE=${case}
                -DBUILD_DIR=${CMAKE_BINARY_DIR}
                -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                -DWORK=${CMAKE_CURRENT_BINARY_DIR}/install_work/${case}
                -DCPACK=${CMAKE_CPACK_COMMAND}
                -P ${CMAKE_CURRENT_LIST_FILE})
        set_tests_properties(install_${case} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
    endforeach()
    return()
endif()

function(fail)
    message(FATAL_ERROR "install_${CASE}: ${ARGN}")
endfunction()

function(expect_contains text fragment what)
    string(FIND "${text}" "${fragment}" at)
    if(at EQUAL -1)
        fail("${what}: \"${fragment}\" missing in:\n${text}")
    endif()
endfunction()

# The files a running installation needs, relative to its prefix.
function(expect_layout prefix)
    foreach(f bin/veltrac bin/veltrac-export share/veltrac/config/app.json
              share/veltrac/i18n/help/help_fr.txt share/veltrac/i18n/help/help_de.txt
              share/veltrac/i18n/help/help_it.txt share/veltrac/Logo-images/icon_256.png
              "share/veltrac/Logo-images/Logo fond clair sans fond.png"
              "share/veltrac/Logo-images/Logo fond sombre sans fond.png"
              share/applications/veltrac.desktop share/icons/hicolor/256x256/apps/veltrac.png
              share/mime/packages/veltrac.xml)
        if(NOT EXISTS "${prefix}/${f}")
            fail("${prefix}/${f} not installed")
        endif()
    endforeach()
    # A file manager hands the chosen project to the program.
    file(READ "${prefix}/share/applications/veltrac.desktop" entry)
    expect_contains("${entry}" "Exec=veltrac %f" "desktop entry")
    expect_contains("${entry}" "MimeType=application/x-veltrac-project;" "desktop entry")
    file(READ "${prefix}/share/mime/packages/veltrac.xml" types)
    expect_contains("${types}" "<glob pattern=\"*.vltc\"/>" "MIME type")
    # Neither of the lookup's earlier places may exist, or the installed share folder is unused.
    if(EXISTS "${prefix}/bin/_internal" OR EXISTS "${prefix}/bin/config/app.json")
        fail("resources beside the programs in ${prefix}/bin")
    endif()
endfunction()

# The installed companion reads and exports a project with its own resources.
function(expect_export prefix)
    set(out ${WORK}/export)
    file(MAKE_DIRECTORY ${out})
    execute_process(
        COMMAND ${prefix}/bin/veltrac-export ${SOURCE_DIR}/tests/data/cli/maison.vltc
                --xml ${out}/cecb.xml --docx ${out}/annexe.docx --save ${out}/copy.vltc --inventory
        RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr
        WORKING_DIRECTORY ${out} TIMEOUT 120)
    if(NOT rc EQUAL 0)
        fail("${prefix}/bin/veltrac-export: status ${rc}\n${stderr}")
    endif()
    file(READ ${out}/cecb.xml xml)
    expect_contains("${xml}" "<SIARecord" "exported XML")
    foreach(f copy.vltc annexe.docx)
        if(NOT EXISTS ${out}/${f})
            fail("veltrac-export wrote no ${f}")
        endif()
    endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${SOURCE_DIR}/resources/config/app.json app_json)
string(REGEX MATCH "\"version\"[ \t\r\n]*:[ \t\r\n]*\"([^\"]*)\"" _ "${app_json}")
set(version ${CMAKE_MATCH_1})

if(CASE STREQUAL "tree")
    set(prefix ${WORK}/prefix)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        fail("cmake --install: ${err}")
    endif()
    expect_layout(${prefix})
    expect_export(${prefix})

    # The window, from the installed tree: its title carries the installed configuration's
    # version, and a close request ends it with status 0.
    find_program(python NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
    set(window_checked FALSE)
    if(python)
        # libxkbcommon hands strndup a keymap name that is not NUL-terminated, which strndup
        # allows but AddressSanitizer's strict string checks report, in sanitizer builds.
        if(DEFINED ENV{ASAN_OPTIONS})
            set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:strict_string_checks=0")
        endif()
        execute_process(COMMAND ${python} ${SOURCE_DIR}/tests/e2e/real_window.py
                                ${prefix}/bin/veltrac fresh
                        RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr
                        TIMEOUT 120)
        if(rc EQUAL 0)
            expect_contains("${stdout}" "Veltrac v${version}" "window title")
            set(window_checked TRUE)
        elseif(NOT rc EQUAL 77)
            fail("installed veltrac in a real window: status ${rc}\n${stdout}\n${stderr}")
        endif()
    endif()
    if(NOT window_checked)
        # No X server here: the off-screen platform for a moment; still running when the time
        # is up counts as started, and the settings file shows it got as far as its window.
        set(appdata ${WORK}/appdata)
        file(MAKE_DIRECTORY ${appdata})
        execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                                APPDATA=${appdata} HOME=${appdata} ${prefix}/bin/veltrac
                        RESULT_VARIABLE rc ERROR_VARIABLE stderr TIMEOUT 5)
        if(NOT rc MATCHES "timeout")
            fail("installed veltrac ended early with ${rc}\n${stderr}")
        endif()
        if(NOT EXISTS ${appdata}/Veltrac/config.json)
            fail("installed veltrac wrote no settings file")
        endif()
    endif()

elseif(CASE STREQUAL "deb")
    find_program(dpkg_deb dpkg-deb)
    find_program(dpkg dpkg)
    if(NOT dpkg_deb OR NOT dpkg OR NOT CPACK)
        message("dpkg-deb, dpkg or cpack missing: skipped")
        cmake_language(EXIT 77)
    endif()
    execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake
                            -B ${WORK}/pkg
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    file(GLOB debs ${WORK}/pkg/*.deb)
    list(LENGTH debs n)
    if(NOT rc EQUAL 0 OR NOT n EQUAL 1)
        fail("cpack -G DEB: status ${rc}, ${n} packages\n${out}\n${err}")
    endif()

    execute_process(COMMAND ${dpkg_deb} -I ${debs} OUTPUT_VARIABLE info RESULT_VARIABLE rc)
    expect_contains("${info}" "Package: veltrac" "control file")
    expect_contains("${info}" "Version: ${version}" "control file")
    string(REGEX MATCH "\n Depends: [^\n]*" depends "${info}")
    foreach(dep poppler-utils libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins
                qt6-image-formats-plugins)
        expect_contains("${depends}" "${dep}" "Depends line")
    endforeach()

    execute_process(COMMAND ${dpkg_deb} -c ${debs} OUTPUT_VARIABLE listing)
    foreach(f ./usr/bin/veltrac ./usr/bin/veltrac-export ./usr/share/veltrac/config/app.json
              ./usr/share/veltrac/i18n/help/help_fr.txt ./usr/share/applications/veltrac.desktop
              ./usr/share/icons/hicolor/256x256/apps/veltrac.png)
        expect_contains("${listing}" "${f}\n" "package contents")
    endforeach()

    set(root ${WORK}/root)
    execute_process(COMMAND ${dpkg} -x ${debs} ${root} RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        fail("dpkg -x: ${err}")
    endif()
    expect_layout(${root}/usr)
    expect_export(${root}/usr)
else()
    fail("unknown case ${CASE}")
endif()
