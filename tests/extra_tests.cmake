# The annex test reads the written package back with libzip.
if(TARGET tst_export_word)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VELTRAC_TEST_LIBZIP REQUIRED IMPORTED_TARGET libzip)
    target_link_libraries(tst_export_word PRIVATE PkgConfig::VELTRAC_TEST_LIBZIP)
endif()
