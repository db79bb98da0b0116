# Sourced by the shell tests that run the real program without a
# notification service that answers: what it may say about notifications
# that were not shown (a reminder that fell due while the test ran, one
# still on its way when the window closed), as one extended regular
# expression for grep -E. Every other line is a fault.
not_shown='^kestova: (a desktop notification was not shown: |1 desktop notification was not shown: the window closed before the notification service took it$|([2-9]|[1-9][0-9]+) desktop notifications were not shown: the window closed before the notification service took them$)'
