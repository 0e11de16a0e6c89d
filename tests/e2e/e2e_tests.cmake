# The real program in an X server of its own (Xvfb), checked from outside.
find_program(VELTRAC_DEBIAN_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VELTRAC_DEBIAN_PYTHON)
    foreach(case fresh darkly)
        add_test(NAME e2e_real_window_${case}
                 COMMAND ${VELTRAC_DEBIAN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/real_window.py
                         $<TARGET_FILE:veltrac> ${case})
        set_tests_properties(e2e_real_window_${case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
        if(VELTRAC_SANITIZE)
            # libxkbcommon-x11 (Debian 12) reads past a reply buffer in strndup while the X
            # connection opens; that is outside this program, so that one interceptor is off.
            set_tests_properties(e2e_real_window_${case} PROPERTIES ENVIRONMENT
                "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_strndup=0")
        endif()
    endforeach()
endif()
