# The page bridge, the notification service and the injected page scripts
# (the library itself is bridge_library.cmake's), wired into the shell, and
# their tests. Included at the end of the top-level CMakeLists.
include(${KESTOVA_HOST_DIR}/cmake/bridge_library.cmake)

if(TARGET kestova_shell)
  target_sources(kestova_shell PRIVATE ${KESTOVA_HOST_DIR}/src/shell/bridge_connection.cpp)
  target_link_libraries(kestova_shell PUBLIC kestova_bridge)
endif()

if(GTest_FOUND)
  include(GoogleTest)
  add_executable(kestova_bridge_tests
    ${KESTOVA_HOST_DIR}/tests/core/bridge_test.cpp
    ${KESTOVA_HOST_DIR}/tests/core/notification_test.cpp
    ${KESTOVA_HOST_DIR}/tests/core/notification_queue_test.cpp)
  target_link_libraries(kestova_bridge_tests PRIVATE kestova_bridge GTest::gtest_main)
  target_compile_options(kestova_bridge_tests PRIVATE -Wall -Wextra)
  gtest_discover_tests(kestova_bridge_tests)

  # The real D-Bus call, against a fake notification service on a private
  # session bus.
  add_executable(kestova_notification_bus_tests ${KESTOVA_HOST_DIR}/tests/core/notification_bus_test.cpp)
  target_link_libraries(kestova_notification_bus_tests PRIVATE kestova_bridge GTest::gtest_main)
  target_compile_options(kestova_notification_bus_tests PRIVATE -Wall -Wextra)
  add_test(NAME notification.session_bus
           COMMAND dbus-run-session -- $<TARGET_FILE:kestova_notification_bus_tests>)
endif()

# The injected page scripts on their own, in a bare script context.
find_program(KESTOVA_NODE node)
if(KESTOVA_NODE)
  add_test(NAME injected.page_scripts
           COMMAND "${KESTOVA_NODE}" --test "${KESTOVA_HOST_DIR}/tests/injected/page_scripts.test.mjs")
else()
  message(WARNING "node not found: the injected page scripts are not tested on their own")
endif()

# The bridge in the real window: a virtual display, a private session bus
# and a fake notification service.
if(GTest_FOUND AND TARGET kestova_shell AND TARGET kestova_settings)
  add_executable(bridge_window_test ${KESTOVA_HOST_DIR}/tests/app/bridge_window_test.cpp)
  target_include_directories(bridge_window_test PRIVATE ${KESTOVA_HOST_DIR}/tests/core)
  target_link_libraries(bridge_window_test PRIVATE kestova_settings kestova_shell kestova_embedded GTest::gtest)
  target_compile_options(bridge_window_test PRIVATE -Wall -Wextra)
  kestova_test_time_scale(bridge_window_test)
  add_test(NAME app.bridge
           COMMAND ${KESTOVA_HOST_DIR}/tests/app/with-display.sh dbus-run-session -- $<TARGET_FILE:bridge_window_test>)

  # The real program closed with notifications on their way, against the
  # fake notification service as a process of its own.
  add_executable(notification_daemon ${KESTOVA_HOST_DIR}/tests/app/notification_daemon.cpp)
  target_include_directories(notification_daemon PRIVATE ${KESTOVA_HOST_DIR}/tests/core)
  target_link_libraries(notification_daemon PRIVATE PkgConfig::KESTOVA_GIO Threads::Threads)
  target_compile_options(notification_daemon PRIVATE -Wall -Wextra)
  add_test(NAME app.close_with_notifications
           COMMAND ${KESTOVA_HOST_DIR}/tests/app/close_with_notifications.sh $<TARGET_FILE:kestova>
                   $<TARGET_FILE:kestova_ready_probe> $<TARGET_FILE:close_window> $<TARGET_FILE:notification_daemon>)
endif()
