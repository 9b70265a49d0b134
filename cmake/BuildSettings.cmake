# Build settings of the outside services. Each host can be overridden at run time by the user
# default "Service Host <Name>" or the environment variable TROVINE_HOST_<NAME>.
set(TROVINE_HOST_ITUNES_STORE "https://itunes.apple.com" CACHE STRING "iTunes store search and feeds")
set(TROVINE_HOST_SPOTIFY "https://api.spotify.com" CACHE STRING "Spotify web interface")
set(TROVINE_HOST_SPOTIFY_ACCOUNTS "https://accounts.spotify.com" CACHE STRING "Spotify access tokens")
set(TROVINE_HOST_LASTFM "https://ws.audioscrobbler.com" CACHE STRING "Last.fm web interface")
set(TROVINE_HOST_LASTFM_AUTH "https://www.last.fm" CACHE STRING "Last.fm authorisation pages")
set(TROVINE_HOST_PANDORA "https://www.pandora.com" CACHE STRING "Pandora web player")
set(TROVINE_HOST_USAGE "https://usage.ferrow.co" CACHE STRING "Usage-report endpoint")
set(TROVINE_HOST_WEBSITE "https://trovine.ferrow.co" CACHE STRING "Help, setup guide and privacy pages")

# The Last.fm credentials come from the environment or from a git-ignored secrets.cmake at the
# top of the source tree (set(TROVINE_LASTFM_API_KEY ...) and set(TROVINE_LASTFM_SECRET ...)).
# Without them the build carries empty values and Last.fm requests are refused by the service.
if(EXISTS ${CMAKE_SOURCE_DIR}/secrets.cmake)
    include(${CMAKE_SOURCE_DIR}/secrets.cmake)
endif()
if(NOT DEFINED TROVINE_LASTFM_API_KEY)
    set(TROVINE_LASTFM_API_KEY "$ENV{TROVINE_LASTFM_API_KEY}")
endif()
if(NOT DEFINED TROVINE_LASTFM_SECRET)
    set(TROVINE_LASTFM_SECRET "$ENV{TROVINE_LASTFM_SECRET}")
endif()
# The Spotify client id and secret come the same way (TROVINE_SPOTIFY_CLIENT_ID and
# TROVINE_SPOTIFY_CLIENT_SECRET). Without them no Spotify catalogue request is sent at all.
if(NOT DEFINED TROVINE_SPOTIFY_CLIENT_ID)
    set(TROVINE_SPOTIFY_CLIENT_ID "$ENV{TROVINE_SPOTIFY_CLIENT_ID}")
endif()
if(NOT DEFINED TROVINE_SPOTIFY_CLIENT_SECRET)
    set(TROVINE_SPOTIFY_CLIENT_SECRET "$ENV{TROVINE_SPOTIFY_CLIENT_SECRET}")
endif()

set(TROVINE_BUILD_NUMBER "1" CACHE STRING "Build number shown beside the version")

configure_file(${CMAKE_SOURCE_DIR}/src/platform/BuildConfig.h.in
               ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
