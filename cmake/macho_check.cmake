# How the tests of a macOS build check its binaries, which nothing here can run: with the
# bincheck of PDTRIO_REFERENCE_BUILD, a build for this machine (MACHO_CHECK), given
# MACHO_CHECK_OPTIONS: macOS 11.0 and later, what the README promises (written here apart
# from the toolchain, which sets it, so that a change of either is seen), one slice for each
# CPU of the target's row (MACHO_CPUS; the universal binaries, fat, have both), and from the
# host only what m_pd.h declares.
if(NOT PDTRIO_REFERENCE_BUILD)
  message(FATAL_ERROR "a macOS build checks its binaries with the bincheck of PDTRIO_REFERENCE_BUILD, a build for this machine")
endif()
set(MACHO_CHECK ${PDTRIO_REFERENCE_BUILD}/tests/host/bincheck)
set(_cpus_of_amd64 x86_64)
set(_cpus_of_arm64 arm64)
set(_cpus_of_fat x86_64 arm64)
set(MACHO_CPUS ${_cpus_of_${PD_CPU}})
list(JOIN MACHO_CPUS "," _cpus)
set(MACHO_CHECK_OPTIONS --macos 11.0 --cpus ${_cpus} --header ${PD_INCLUDE_DIR}/m_pd.h)
