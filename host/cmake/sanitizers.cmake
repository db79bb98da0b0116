# KESTOVA_SANITIZE builds everything with the named sanitizers, for the
# test runs of scripts/test-host.sh (in build dirs of their own):
#   -DKESTOVA_SANITIZE=address,undefined   AddressSanitizer + UndefinedBehaviorSanitizer
#   -DKESTOVA_SANITIZE=thread              ThreadSanitizer
# Undefined behaviour stops the program at its first report, so a test that
# meets it fails instead of printing a line nobody reads.
set(KESTOVA_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread); empty for none")
# How many times longer the tests' deadlines are in this build: sanitized
# code runs several times slower. C++ tests get it as KESTOVA_TEST_TIME_SCALE
# (kestova_test_time_scale), shell tests in the environment.
if(KESTOVA_SANITIZE MATCHES "thread")
  set(KESTOVA_TEST_TIME_SCALE 6)
elseif(KESTOVA_SANITIZE)
  set(KESTOVA_TEST_TIME_SCALE 4)
else()
  set(KESTOVA_TEST_TIME_SCALE 1)
endif()
function(kestova_test_time_scale target)
  target_compile_definitions(${target} PRIVATE KESTOVA_TEST_TIME_SCALE=${KESTOVA_TEST_TIME_SCALE})
endfunction()
# Every test added so far in the calling folder gets the factor in its
# environment.
function(kestova_scale_tests_here)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT KESTOVA_TEST_TIME_SCALE=${KESTOVA_TEST_TIME_SCALE})
  endif()
endfunction()
if(KESTOVA_SANITIZE)
  if(KESTOVA_SANITIZE MATCHES "thread" AND KESTOVA_SANITIZE MATCHES "address")
    message(FATAL_ERROR "KESTOVA_SANITIZE: thread and address cannot be combined")
  endif()
  set(kestova_sanitize_flags -fsanitize=${KESTOVA_SANITIZE} -fno-omit-frame-pointer -g)
  if(KESTOVA_SANITIZE MATCHES "undefined")
    # No vptr check: JavaScriptCore's own std::shared_ptr calls bind to our
    # instrumented copies of those inline functions, whose check then reads
    # WebKit's objects without type information and reports them falsely.
    list(APPEND kestova_sanitize_flags -fno-sanitize-recover=undefined -fno-sanitize=vptr)
  endif()
  add_compile_options(${kestova_sanitize_flags})
  add_link_options(-fsanitize=${KESTOVA_SANITIZE})
  # For targets that are loaded into other programs and must stay plain.
  function(kestova_no_sanitizers target)
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "")
    set_property(TARGET ${target} PROPERTY LINK_OPTIONS "")
  endfunction()
else()
  function(kestova_no_sanitizers target)
  endfunction()
endif()
