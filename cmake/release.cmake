# The release this tree is, from the one place that says it: the top entry of debian/changelog,
# which Debian's tools read too. Its version is the project's version, and its date is the date
# of every manual page, whatever builds them (the package, the tarball, a build from source), so
# that one version never carries two dates. Included before project(), which takes the version.
#
#   costtools (1.0.0) unstable; urgency=medium
#   ...
#    -- NAME <ADDRESS>  Tue, 22 Dec 2026 00:00:00 +0000
set(costtools_changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${costtools_changelog})
file(STRINGS ${costtools_changelog} costtools_version_line LIMIT_COUNT 1)
file(STRINGS ${costtools_changelog} costtools_date_line REGEX "^ -- " LIMIT_COUNT 1)
if(NOT costtools_version_line MATCHES "^costtools \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
    message(FATAL_ERROR "debian/changelog does not begin with \"costtools (X.Y.Z) ...\"")
endif()
set(COSTTOOLS_RELEASE_VERSION ${CMAKE_MATCH_1})
set(costtools_date_pattern
    ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([-+])([0-9][0-9])([0-9][0-9])$")
if(NOT costtools_date_line MATCHES "${costtools_date_pattern}")
    message(FATAL_ERROR "debian/changelog's first trailer line has no date of the form \"Tue, 22 Dec 2026 00:00:00 +0000\"")
endif()

# The seconds since 1970 of that date: the days of the civil calendar (the proleptic Gregorian
# one, counted from March so that a leap day ends a year), then the time and the zone's offset.
# CMake's math has no dates; the months' names are English, as in every changelog.
set(day ${CMAKE_MATCH_1})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
set(year ${CMAKE_MATCH_3})
math(EXPR seconds_of_day "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
if(month LESS_EQUAL 0)
    message(FATAL_ERROR "debian/changelog's date names no month: \"${costtools_date_line}\"")
endif()
if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month_from_march "${month} + 9")
else()
    math(EXPR month_from_march "${month} - 3")
endif()
math(EXPR era "${year} / 400")
math(EXPR year_of_era "${year} - ${era} * 400")
math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
math(EXPR COSTTOOLS_RELEASE_EPOCH "${days} * 86400 + ${seconds_of_day} - ${offset}")
unset(day)
unset(months)
unset(month)
unset(month_from_march)
unset(year)
unset(seconds_of_day)
unset(offset)
unset(era)
unset(year_of_era)
unset(day_of_year)
unset(day_of_era)
unset(days)

# The manual pages' date, as mdoc(7) gives it, "December 22, 2026": string(TIMESTAMP) reads
# SOURCE_DATE_EPOCH from the environment, and names months in English.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${COSTTOOLS_RELEASE_EPOCH})
string(TIMESTAMP COSTTOOLS_MANUAL_DATE "%B %d, %Y" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
unset(saved_epoch)
string(REGEX REPLACE " 0([1-9]), " " \\1, " COSTTOOLS_MANUAL_DATE "${COSTTOOLS_MANUAL_DATE}")

# The time of every file in the tarball, as reproducible builds define it: SOURCE_DATE_EPOCH when
# the builder sets it (Debian's tools set the changelog's date), else the release's date, so two
# builds of one version are the same bytes.
set(COSTTOOLS_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT COSTTOOLS_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(COSTTOOLS_SOURCE_DATE_EPOCH ${COSTTOOLS_RELEASE_EPOCH})
endif()
