# Run after the framework's LV2 helper has written the bundle's Turtle files:
#   cmake -DBUNDLE=<dir>/Quillaro.lv2 -DLV2_URI=<uri> -P QuillaroTidyLv2Bundle.cmake
# It mends the statements that the LV2 schemas reject (sord_validate reports them),
# leaving every description a host reads intact. Each change names the exact text the
# helper writes; when a replacement finds neither that text nor its mended form, the
# helper's output has changed and the build stops. The schema test catches the rest.

function(quillaro_mend file before after why)
    file(READ "${file}" text)
    string(FIND "${text}" "${before}" found)
    if(found EQUAL -1)
        if(after STREQUAL "")
            return()
        endif()
        string(FIND "${text}" "${after}" mended)
        if(NOT mended EQUAL -1)
            return()
        endif()
        message(FATAL_ERROR "${file}: expected text not found (${why}); the LV2 helper's output has changed:\n${before}")
    endif()
    string(REPLACE "${before}" "${after}" text "${text}")
    file(WRITE "${file}" "${text}")
endfunction()

if(NOT BUNDLE OR NOT LV2_URI)
    message(FATAL_ERROR "usage: cmake -DBUNDLE=dir -DLV2_URI=uri -P QuillaroTidyLv2Bundle.cmake")
endif()

# doap:maintainer and doap:release describe a project.
quillaro_mend("${BUNDLE}/dsp.ttl" "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , doap:Project ;\n"
    "the plug-in is the maker's project")
# The maker gives no web or mail address; an empty one would name the file itself.
quillaro_mend("${BUNDLE}/dsp.ttl" "\t\tfoaf:homepage <> ;\n" "" "no maker web address")
quillaro_mend("${BUNDLE}/dsp.ttl" "\t\tfoaf:mbox <> ;\n" "" "no maker mail address")
# Port properties belong to ports; the switch keeps its two labelled scale points.
quillaro_mend("${BUNDLE}/dsp.ttl" "\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n" ""
    "a port property on a parameter")
# The same for the choices, Motion and Space, which keep their labelled scale points.
quillaro_mend("${BUNDLE}/dsp.ttl" "\tlv2:portProperty lv2:enumeration ;\n" "" "a port property on a parameter")
# noUserResize is a feature, not extension data; the options interface is extension data,
# which the UI lists already.
quillaro_mend("${BUNDLE}/ui.ttl" "\t\tui:noUserResize ,\n" "" "a feature listed as extension data")
quillaro_mend("${BUNDLE}/ui.ttl" "\t\tui:resize ,\n\t\topts:interface ,\n" "\t\tui:resize ,\n"
    "extension data listed as a feature")
# The factory program preset stores the wrapper's program property, which nothing defines.
file(READ "${BUNDLE}/manifest.ttl" manifest)
string(FIND "${manifest}" "<${LV2_URI}:Program> a " defined)
if(defined EQUAL -1)
    file(APPEND "${BUNDLE}/manifest.ttl"
        "<${LV2_URI}:Program>\n"
        "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
        "\trdfs:label \"Program\" ;\n"
        "\trdfs:comment \"The plug-in's program number, restored with a preset.\" .\n")
endif()
