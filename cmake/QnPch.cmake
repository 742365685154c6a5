# Precompiled JUCE headers. Parsing JUCE's module headers is about half of the
# compile time of a typical source file of the framework, its tests and benchmarks;
# they are compiled once into a precompiled header instead, one for each group of
# targets built with the same options (the libraries, the tests with and without
# windows, the benchmarks), which the group's other targets reuse.
#
# qn_precompile_juce_headers(<dir>...) applies it, after every target is defined,
# to the targets defined under the given folders that link qn_juce (directly or
# through the project's libraries). Left out:
#   - targets that do not reach JUCE (the engine and its tests stay plain C++, so a
#     JUCE name used there still fails to compile);
#   - JUCE's own targets and the plug-in targets JUCE's CMake functions make (their
#     sources set JUCE's configuration macros before its headers);
#   - any source that defines a JUCE macro or includes X11 headers before JUCE's
#     (read from the file's first lines), which keeps its own include order. Such a
#     source is also left out of its target's unity build (X11's macros would reach
#     the sources after it), in every target under the folders, whether or not it
#     uses JUCE and with QN_PCH off too.
# QN_PCH=OFF turns it off.
option(QN_PCH "Precompile JUCE's headers for the targets that use them" ON)

set(QN_PCH_HEADERS
  <juce_audio_processors/juce_audio_processors.h>
  <juce_gui_extra/juce_gui_extra.h>
  <juce_dsp/juce_dsp.h>
  <juce_cryptography/juce_cryptography.h>)

# Sets <out> to TRUE when <target> links qn_juce, following the project's targets.
function(qn_target_reaches_juce target out)
  set(seen "")
  set(queue ${target})
  set(found FALSE)
  while(queue AND NOT found)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(t STREQUAL "qn_juce")
      set(found TRUE)
      break()
    endif()
    get_target_property(type ${t} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(l ${t} LINK_LIBRARIES)
      if(l)
        list(APPEND links ${l})
      endif()
    endif()
    get_target_property(l ${t} INTERFACE_LINK_LIBRARIES)
    if(l)
      list(APPEND links ${l})
    endif()
    foreach(x ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" x "${x}")
      if(TARGET ${x})
        list(APPEND queue ${x})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qn_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s ${subdirs})
    qn_collect_targets(${s} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Sets <out> to the targets that compile code, defined in the given folders (below
# the source root) or under them, leaving out JUCE's own and those JUCE's CMake
# functions make (the plug-in targets). Every folder CMake processed is looked at
# (an option may leave one out).
function(qn_own_targets_under out)
  qn_collect_targets(${CMAKE_SOURCE_DIR} everything)
  set(found "")
  foreach(t ${everything})
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(type ${t} TYPE)
    get_target_property(juce_target ${t} JUCE_TARGET_KIND_STRING)
    if(juce_target OR t MATCHES "^juce_"
       OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
      continue()
    endif()
    foreach(root ${ARGN})
      if(dir STREQUAL "${CMAKE_SOURCE_DIR}/${root}" OR dir MATCHES "^${CMAKE_SOURCE_DIR}/${root}/")
        list(APPEND found ${t})
        break()
      endif()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qn_precompile_juce_headers)
  qn_own_targets_under(all ${ARGN})
  # Targets that may share one precompiled header: the compiler takes a header
  # only with the options and macro definitions it was made with, so executables
  # (position-independent executable code) and libraries (position-independent
  # code), hidden symbols or not, and targets with options, definitions or outside
  # packages of their own each form a group of their own.
  set(groups "")
  foreach(t ${all})
    get_target_property(type ${t} TYPE)
    get_target_property(unity ${t} UNITY_BUILD)
    get_target_property(batch ${t} UNITY_BUILD_BATCH_SIZE)
    get_target_property(sources ${t} SOURCES)
    get_target_property(source_dir ${t} SOURCE_DIR)
    # What the compiler sees as separate translation units that can use the header:
    # the unity build's batches of the sources that do not keep their own order.
    set(units 0)
    foreach(src ${sources})
      if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      if(IS_ABSOLUTE ${src})
        set(path ${src})
      else()
        set(path ${source_dir}/${src})
      endif()
      if(EXISTS ${path})
        file(STRINGS ${path} head LIMIT_COUNT 40 REGEX "^[ \t]*#[ \t]*(define[ \t]+JUCE_|include[ \t]*<X11/)")
        if(head)
          set_source_files_properties(${src} TARGET_DIRECTORY ${t} PROPERTIES
            SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
          continue()
        endif()
      endif()
      math(EXPR units "${units} + 1")
    endforeach()
    if(unity AND batch GREATER 0)
      math(EXPR units "(${units} + ${batch} - 1) / ${batch}")
    elseif(unity AND units GREATER 0)
      set(units 1)
    endif()
    if(NOT QN_PCH OR units EQUAL 0)
      continue()
    endif()
    qn_target_reaches_juce(${t} uses_juce)
    if(NOT uses_juce)
      continue()
    endif()
    set(kind library)
    if(type STREQUAL "EXECUTABLE")
      set(kind executable)
    endif()
    get_target_property(pic ${t} POSITION_INDEPENDENT_CODE)
    get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
    get_target_property(inlines ${t} VISIBILITY_INLINES_HIDDEN)
    get_target_property(options ${t} COMPILE_OPTIONS)
    get_target_property(definitions ${t} COMPILE_DEFINITIONS)
    # Outside packages (GoogleTest, Google Benchmark) bring definitions of their own.
    get_target_property(links ${t} LINK_LIBRARIES)
    set(packages "")
    foreach(l ${links})
      if(TARGET ${l})
        get_target_property(imported ${l} IMPORTED)
        if(imported)
          list(APPEND packages ${l})
        endif()
      endif()
    endforeach()
    string(MAKE_C_IDENTIFIER "${kind}_${pic}_${visibility}_${inlines}_${options}_${definitions}_${packages}" group)
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(members_${group} "")
      set(units_${group} 0)
    endif()
    list(APPEND members_${group} ${t})
    math(EXPR units_${group} "${units_${group}} + ${units}")
  endforeach()
  # Compiling the precompiled header costs about what parsing the headers costs
  # four or five translation units; a group with fewer parses them as before.
  foreach(group ${groups})
    if(units_${group} LESS 5)
      continue()
    endif()
    list(POP_FRONT members_${group} first)
    target_precompile_headers(${first} PRIVATE ${QN_PCH_HEADERS})
    foreach(t ${members_${group}})
      target_precompile_headers(${t} REUSE_FROM ${first})
    endforeach()
  endforeach()
endfunction()
