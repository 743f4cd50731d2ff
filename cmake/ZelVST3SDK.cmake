# The VST3 SDK subset that Debian ships with juce-modules-source-data,
# compiled here from /usr/share as a static library; nothing is copied in.
# What the subset lacks (the factory class, the single-component base, the
# Linux module entry) is our own code in Sources/Audio/VST.
set(ZEL_VST3_SDK_DIR /usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK
    CACHE PATH "Root of the VST3 SDK subset")
if(NOT EXISTS ${ZEL_VST3_SDK_DIR}/pluginterfaces/base/funknown.h)
  message(FATAL_ERROR "VST3 SDK not found in ${ZEL_VST3_SDK_DIR}: install juce-modules-source-data "
                      "(scripts/build and scripts/test install it)")
endif()

set(sdk ${ZEL_VST3_SDK_DIR})
add_library(zel_vst3sdk STATIC
  ${sdk}/base/source/baseiids.cpp
  ${sdk}/base/source/fbuffer.cpp
  ${sdk}/base/source/fdebug.cpp
  ${sdk}/base/source/fobject.cpp
  ${sdk}/base/source/fstreamer.cpp
  ${sdk}/base/source/fstring.cpp
  ${sdk}/base/source/updatehandler.cpp
  ${sdk}/base/thread/source/flock.cpp
  ${sdk}/pluginterfaces/base/conststringtable.cpp
  ${sdk}/pluginterfaces/base/coreiids.cpp
  ${sdk}/pluginterfaces/base/funknown.cpp
  ${sdk}/pluginterfaces/base/ustring.cpp
  ${sdk}/public.sdk/source/common/memorystream.cpp
  ${sdk}/public.sdk/source/common/pluginview.cpp
  ${sdk}/public.sdk/source/vst/vstbus.cpp
  ${sdk}/public.sdk/source/vst/vstcomponent.cpp
  ${sdk}/public.sdk/source/vst/vstcomponentbase.cpp
  ${sdk}/public.sdk/source/vst/vsteditcontroller.cpp
  ${sdk}/public.sdk/source/vst/vstinitiids.cpp
  ${sdk}/public.sdk/source/vst/vstparameters.cpp
  # Ours: what the subset leaves undefined.
  ${CMAKE_SOURCE_DIR}/Sources/Audio/VST/SDK/PlugViewIids.cpp)
# Headers of a third party: their warnings are not ours.
target_include_directories(zel_vst3sdk SYSTEM PUBLIC ${sdk})
target_compile_definitions(zel_vst3sdk PUBLIC RELEASE=1)
target_compile_options(zel_vst3sdk PRIVATE -w)
