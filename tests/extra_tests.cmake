# The annex test reads the written package back with libzip.
if(TARGET tst_export_word)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VELTRAC_TEST_LIBZIP REQUIRED IMPORTED_TARGET libzip)
    target_link_libraries(tst_export_word PRIVATE PkgConfig::VELTRAC_TEST_LIBZIP)
endif()

# Command-line companion: exit codes, round trips and what a failure leaves on disk. Each case is
# one run of tests/cli_export_checks.cmake in its own scratch folder.
foreach(case usage round_trip damaged_input write_failure import paper_scale)
    add_test(NAME cli_export_${case}
        COMMAND ${CMAKE_COMMAND}
            -DEXPORT=$<TARGET_FILE:veltrac-export>
            -DDATA=${CMAKE_CURRENT_SOURCE_DIR}/data
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/cli_work/${case}
            -DCASE=${case}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cli_export_checks.cmake)
endforeach()

# Command-line companion: exports, inventory and plausibility check, one scratch folder per case.
find_program(VELTRAC_XMLLINT xmllint)
find_program(VELTRAC_SOFFICE NAMES soffice libreoffice)
foreach(case usage inventory check xml docx spreadsheet all_at_once schema_agreement locale_blind
                 sre_agreement)
    add_test(NAME cli_companion_${case}
        COMMAND ${CMAKE_COMMAND}
            -DEXPORT=$<TARGET_FILE:veltrac-export>
            -DDATA=${CMAKE_CURRENT_SOURCE_DIR}/data
            -DSCHEMA=${VELTRAC_SHARED_FIXTURES_DIR}/schema/SIAImportPlus.xsd
            -DXMLLINT=${VELTRAC_XMLLINT}
            -DSOFFICE=${VELTRAC_SOFFICE}
            -DDUMP=${CMAKE_CURRENT_SOURCE_DIR}/dump_spreadsheet.py
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/cli_work/companion_${case}
            -DCASE=${case}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cli_companion_checks.cmake)
    # A check that cannot run says so and shows as skipped, never as passed.
    set_tests_properties(cli_companion_${case} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
endforeach()
