# Helpers of the veltrac-export check scripts (run with cmake -P): a fresh scratch folder WORK and
# the runs and expectations the checks are written in. EXPORT names the program.

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Runs veltrac-export with the given arguments; sets rc, out and err in the caller.
macro(run_export)
    execute_process(COMMAND ${EXPORT} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                    ERROR_VARIABLE err WORKING_DIRECTORY ${WORK})
endmacro()

function(expect_status expected)
    run_export(${ARGN})
    if(NOT rc EQUAL expected)
        message(FATAL_ERROR "veltrac-export ${ARGN}: status ${rc}, expected ${expected}\n${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_contains text fragment)
    string(FIND "${text}" "${fragment}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "expected \"${fragment}\" in:\n${text}")
    endif()
endfunction()

# One line naming the file, and holding each further fragment given (the reason), nothing else.
function(expect_one_line_error file)
    foreach(fragment ${file} ${ARGN})
        expect_contains("${err}" "${fragment}")
    endforeach()
    string(REGEX MATCHALL "\n" lines "${err}")
    list(LENGTH lines n)
    if(NOT n EQUAL 1)
        message(FATAL_ERROR "expected one line on stderr, got:\n${err}")
    endif()
endfunction()
