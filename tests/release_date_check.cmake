# The changelog's date form worked out from a release date, against the
# weekdays and forms `date -R` gives: a date in every month, leap days, and
# century years that are and are not leap years. Run with cmake -P.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/release_date.cmake)

set(cases
  "2000-01-01|Sat, 01 Jan 2000 12:00:00 +0000"
  "2000-02-29|Tue, 29 Feb 2000 12:00:00 +0000"
  "2001-03-01|Thu, 01 Mar 2001 12:00:00 +0000"
  "2024-04-30|Tue, 30 Apr 2024 12:00:00 +0000"
  "2025-05-15|Thu, 15 May 2025 12:00:00 +0000"
  "2026-06-01|Mon, 01 Jun 2026 12:00:00 +0000"
  "2027-07-04|Sun, 04 Jul 2027 12:00:00 +0000"
  "2028-08-31|Thu, 31 Aug 2028 12:00:00 +0000"
  "2029-09-09|Sun, 09 Sep 2029 12:00:00 +0000"
  "2030-10-10|Thu, 10 Oct 2030 12:00:00 +0000"
  "2031-11-30|Sun, 30 Nov 2031 12:00:00 +0000"
  "2026-12-22|Tue, 22 Dec 2026 12:00:00 +0000"
  "2100-03-01|Mon, 01 Mar 2100 12:00:00 +0000"
  "1999-12-31|Fri, 31 Dec 1999 12:00:00 +0000")
set(failures 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 date)
  list(GET parts 1 want)
  zarlo_rfc5322_date(got ${date})
  if(NOT got STREQUAL want)
    message(SEND_ERROR "${date}: \"${got}\", want \"${want}\"")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} release dates formatted wrongly")
endif()
