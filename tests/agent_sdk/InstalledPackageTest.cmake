# Installs the SDK's build alone into a fresh prefix, then configures, builds and runs a consumer
# project that knows the SDK only through find_package.
# -D SDK_BUILD_DIR=<the SDK's build folder> -D CONSUMER_SOURCE_DIR=<consumer/> -D WORK_DIR=<scratch>
#    -D GENERATOR=<generator> -D CXX_COMPILER=<compiler> -D CXX_FLAGS=<flags> -D LINKER_FLAGS=<flags>
# The consumer is built with the SDK build's compiler and flags (a sanitizer build's library needs
# its runtime in the consumer too).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run_step)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Step failed (${result}): ${ARGV}\n${output}")
  endif()
  message(STATUS "${output}")
endfunction()

run_step(${CMAKE_COMMAND} --install ${SDK_BUILD_DIR} --prefix ${prefix} --component agent_sdk)
run_step(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
         -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
         "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run_step(${WORK_DIR}/build/agent_sdk_consumer)
