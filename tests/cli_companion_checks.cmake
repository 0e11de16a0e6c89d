# Runs one group of veltrac-export checks of the exports, the inventory and the plausibility check
# (CASE) in a scratch folder, and fails with a message on the first mismatch.
# Inputs: EXPORT (the program), DATA (tests/data), SCHEMA (the CECB import schema, may be absent),
# XMLLINT and SOFFICE (may be empty), DUMP (the spreadsheet dump script), WORK, CASE.

include(${CMAKE_CURRENT_LIST_DIR}/cli_test_helpers.cmake)

set(house ${DATA}/cli/maison.vltc)
set(flawed ${DATA}/cli/maison_a_verifier.vltc)
set(empty ${DATA}/cli/sans_element.vltc)
set(broken ${DATA}/sample_project.vltc) # an opening without class, a sheet whose image is damaged

function(expect_equal actual expected what)
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${what}:\n--- got\n${actual}\n--- expected\n${expected}")
    endif()
endfunction()

# Neither the file nor a temporary file of its atomic write is there.
function(expect_absent)
    foreach(f ${ARGN})
        file(GLOB left ${WORK}/${f}*)
        if(left)
            message(FATAL_ERROR "a failed run left ${left}")
        endif()
    endforeach()
endfunction()

# Files a failed run must leave as they were.
function(write_previous)
    foreach(f ${ARGN})
        file(WRITE ${WORK}/${f} "previous ${f}")
    endforeach()
endfunction()
function(expect_previous)
    foreach(f ${ARGN})
        file(READ ${WORK}/${f} kept)
        expect_equal("${kept}" "previous ${f}" "${f} after a failed run")
        file(GLOB beside ${WORK}/${f}?*)
        if(beside)
            message(FATAL_ERROR "a failed run left ${beside}")
        endif()
    endforeach()
endfunction()

if(CASE STREQUAL "usage")
    foreach(args "--lang;en;--inventory" "--lang;FR;--check" "--inventory;--lang"
                 "--xml;a.xml;--xml;b.xml" "--xml;out.x;--docx;out.x" "--save;s.vltc;--xml;s.vltc"
                 "--docx" "--xml=" "--xlsx" "--csv=" "--xlsx;t.xlsx;--csv;t.xlsx"
                 "--csv;a.csv;--csv;b.csv")
        expect_status(2 ${house} ${args})
        expect_contains("${err}" "Usage:")
    endforeach()
    # An export never replaces the project it was read from.
    file(COPY ${house} DESTINATION ${WORK})
    file(READ ${house} original)
    expect_status(2 ${WORK}/maison.vltc --xml ${WORK}/maison.vltc)
    expect_status(2 maison.vltc --docx ./maison.vltc)
    expect_status(2 maison.vltc --xlsx maison.vltc)
    expect_status(2 maison.vltc --csv ${WORK}/maison.vltc)
    file(READ ${WORK}/maison.vltc now)
    expect_equal("${now}" "${original}" "the project after a refused export")
    expect_absent(a.xml b.xml out.x s.vltc t.xlsx a.csv b.csv)
    expect_status(0 --help)
    foreach(option "--xml <file>" "--docx <file>" "--xlsx <file>" "--csv <file>" "--inventory"
                   "--check" "--lang <lang>")
        expect_contains("${out}" "${option}")
    endforeach()

elseif(CASE STREQUAL "inventory")
    expect_status(0 ${house} --inventory)
    expect_contains("${out}" "---- Surface de référence énergétique ----\n")
    expect_contains("${out}" "1xMu-1 | S | u0.25 b1.0 | 50.0(45.5) m²\n   └ 2xFe-1 | S")
    expect_contains("${out}" "SRE totale = 60.0 m²\n\n---- Toitures ----")
    expect_equal("${err}" "" "stderr of the inventory")
    expect_status(0 ${house} --inventory --lang de)
    expect_contains("${out}" "EBF gesamt = 60.0 m²")
    expect_contains("${out}" "---- Wärmebrücken ----")
    expect_status(0 ${house} --inventory --lang it)
    expect_contains("${out}" "---- Tetti ----")
    # An output of the same call that cannot be written: the rows are not printed either.
    expect_status(1 ${house} --inventory --save ${WORK}/missing/folder/p.vltc)
    expect_equal("${out}" "" "stdout of an inventory whose save failed")
    expect_one_line_error("missing/folder/p.vltc")

elseif(CASE STREQUAL "check")
    expect_status(0 ${house} --check)
    expect_equal("${out}" "" "the check of a sound project")
    expect_status(3 ${flawed} --check)
    expect_equal("${out}"
        "Brouillon : plan non calibré, 1 élément(s) mesuré(s) à l’échelle par défaut\n\
Mur-12 : code de plus de 5 caractères\n\
Fe-1 : orientation manquante\n\
Sx-1 : facteur b 1.5 hors de l’intervalle 0.1 à 1.0\n\
Fe-1 : éléments de la même famille ont des propriétés différentes\n" "the check in French")
    expect_status(3 ${flawed} --check --lang de)
    expect_contains("${out}" "Fe-1: Orientierung fehlt\n")
    expect_contains("${out}" "Brouillon: Plan nicht kalibriert, 1 Element(e)")
    # Problems stop the run before anything is written or printed.
    write_previous(kept.xml)
    expect_status(3 ${flawed} --check --xml kept.xml --save new.vltc --inventory)
    expect_previous(kept.xml)
    expect_absent(new.vltc)
    expect_status(0 ${house} --check --xml checked.xml)
    if(NOT EXISTS ${WORK}/checked.xml)
        message(FATAL_ERROR "a passed check did not export")
    endif()

elseif(CASE STREQUAL "xml")
    expect_status(0 ${house} --xml ${WORK}/maison.xml)
    file(READ ${WORK}/maison.xml xml)
    expect_contains("${xml}" "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SIARecord")
    expect_contains("${xml}" "<ExpertCode>Mu-1</ExpertCode>")
    expect_contains("${xml}" "<EnergyReferenceArea>60</EnergyReferenceArea>")
    expect_contains("${xml}" "General ProjectName=\"Maison Dubois\"")
    if(XMLLINT AND EXISTS "${SCHEMA}")
        execute_process(COMMAND ${XMLLINT} --noout --schema ${SCHEMA} ${WORK}/maison.xml
                        RESULT_VARIABLE rc ERROR_VARIABLE lint)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "maison.xml does not validate:\n${lint}")
        endif()
    endif()
    # Into a folder: the name proposed for the project file.
    file(MAKE_DIRECTORY ${WORK}/exports)
    expect_status(0 ${house} --xml exports --docx exports/)
    foreach(f maison.xml maison.docx)
        if(NOT EXISTS ${WORK}/exports/${f})
            message(FATAL_ERROR "no ${f} in the folder")
        endif()
    endforeach()
    # Nothing to export, or an element the file cannot name: one line, no file, old file kept.
    write_previous(kept.xml)
    expect_status(1 ${empty} --xml kept.xml)
    expect_one_line_error(sans_element.vltc "Aucune surface à exporter.")
    expect_status(1 ${empty} --xml kept.xml --lang de)
    expect_one_line_error(sans_element.vltc "Keine Fläche zu exportieren.")
    expect_status(1 ${broken} --xml kept.xml)
    expect_one_line_error(sample_project.vltc "Fe-1 : classe CECB manquante")
    expect_status(1 ${empty} --save new.vltc --xml new.xml)
    expect_previous(kept.xml)
    expect_absent(new.vltc new.xml)
    expect_status(1 ${house} --xml ${WORK}/missing/out.xml)
    expect_one_line_error(missing/out.xml "cannot write")
    # One output that cannot be written keeps the others from being written.
    expect_status(1 ${house} --xml new.xml --docx new.docx --save missing/new.vltc)
    expect_one_line_error(missing/new.vltc "cannot write")
    expect_absent(new.xml new.docx)

elseif(CASE STREQUAL "docx")
    expect_status(0 ${house} --docx ${WORK}/annexe.docx --lang de)
    expect_equal("${err}" "" "stderr of the annex")
    file(ARCHIVE_EXTRACT INPUT ${WORK}/annexe.docx DESTINATION ${WORK}/annexe)
    file(READ ${WORK}/annexe/word/document.xml doc)
    expect_contains("${doc}" "Rez-de-chaussée")
    expect_contains("${doc}" "Façade sud")
    expect_contains("${doc}" ">Anz.<")
    expect_contains("${doc}" "Total EBF")
    # One picture per sheet, at the fixed sheet size.
    file(GLOB pictures ${WORK}/annexe/word/media/*.png)
    list(LENGTH pictures n)
    if(NOT n EQUAL 2)
        message(FATAL_ERROR "expected 2 sheet pictures, got ${n}")
    endif()
    foreach(picture ${pictures})
        file(READ ${picture} header LIMIT 8 OFFSET 16 HEX)
        expect_equal("${header}" "00000640000003e8" "size of ${picture}")
    endforeach()
    # A sheet the tab order misses is still a sheet the window shows: the annex has it too.
    file(READ ${house} original)
    string(JSON partial SET "${original}" plan_order "[\"plan-facade\"]")
    file(WRITE ${WORK}/partial.vltc "${partial}")
    expect_status(0 partial.vltc --docx partial.docx)
    file(ARCHIVE_EXTRACT INPUT ${WORK}/partial.docx DESTINATION ${WORK}/partial)
    file(READ ${WORK}/partial/word/document.xml doc)
    string(FIND "${doc}" "Façade sud" facade_at)
    string(FIND "${doc}" "Rez-de-chaussée" rez_at)
    if(facade_at EQUAL -1 OR rez_at EQUAL -1 OR rez_at LESS facade_at)
        message(FATAL_ERROR "the annex should show Façade sud, then Rez-de-chaussée")
    endif()
    # A sheet whose image cannot be read fails the annex; every output of the call stays unwritten.
    write_previous(kept.docx)
    expect_status(1 ${broken} --docx kept.docx)
    expect_one_line_error(sample_project.vltc "Rez")
    expect_status(1 ${broken} --docx new.docx --save new.vltc)
    expect_previous(kept.docx)
    expect_absent(new.docx new.vltc)

elseif(CASE STREQUAL "spreadsheet")
    expect_status(0 ${house} --xlsx ${WORK}/maison.xlsx --csv ${WORK}/maison.csv --lang it)
    expect_equal("${err}" "" "stderr of the spreadsheet export")
    file(READ ${WORK}/maison.csv csv)
    expect_contains("${csv}" "Sezione;Codice;")
    expect_contains("${csv}" "\nMuri;Mu-1;")
    file(READ ${WORK}/maison.csv csv_hex HEX)
    expect_contains("${csv_hex}" "efbbbf") # the byte-order mark
    expect_contains("${csv_hex}" "0d0a4d7572693b") # CRLF, "Muri;"
    file(READ ${WORK}/maison.xlsx zip_magic LIMIT 2 HEX)
    expect_equal("${zip_magic}" "504b" "start of maison.xlsx")
    # What a spreadsheet program reads: the workbook's sheets and the CSV's fields.
    if(EXISTS /usr/bin/python3)
        foreach(f_cell "maison.xlsx|[\"s\", \"Mu-1\"]" "maison.csv|\"Mu-1\"")
            string(REPLACE "|" ";" f_cell "${f_cell}")
            list(GET f_cell 0 f)
            list(GET f_cell 1 cell)
            execute_process(COMMAND /usr/bin/python3 ${DUMP} ${WORK}/${f}
                            RESULT_VARIABLE rc OUTPUT_VARIABLE dumped ERROR_VARIABLE why)
            if(rc EQUAL 77)
                message(STATUS "no openpyxl: ${f} not opened")
                continue()
            elseif(NOT rc EQUAL 0)
                message(FATAL_ERROR "${f} does not open: ${why}")
            endif()
            expect_contains("${dumped}" "${cell}")
        endforeach()
    endif()
    if(SOFFICE)
        execute_process(COMMAND ${SOFFICE} -env:UserInstallation=file://${WORK}/office_profile
                                --headless --convert-to pdf --outdir ${WORK}/pdf ${WORK}/maison.xlsx
                        RESULT_VARIABLE rc OUTPUT_VARIABLE lo_out ERROR_VARIABLE lo_err
                        TIMEOUT 240)
        if(NOT EXISTS ${WORK}/pdf/maison.pdf)
            message(FATAL_ERROR "LibreOffice did not convert maison.xlsx (${rc}):\n${lo_out}${lo_err}")
        endif()
    else()
        message(STATUS "no LibreOffice: the conversion was not tried")
    endif()
    # Into a folder: the project file's name; a failure leaves nothing and keeps the old file.
    file(MAKE_DIRECTORY ${WORK}/exports)
    expect_status(0 ${house} --xlsx exports --csv exports/)
    foreach(f maison.xlsx maison.csv)
        if(NOT EXISTS ${WORK}/exports/${f})
            message(FATAL_ERROR "no ${f} in the folder")
        endif()
    endforeach()
    write_previous(kept.xlsx kept.csv)
    expect_status(1 ${house} --xlsx kept.xlsx --csv kept.csv --save missing/new.vltc)
    expect_one_line_error(missing/new.vltc "cannot write")
    expect_previous(kept.xlsx kept.csv)
    expect_status(1 ${house} --csv ${WORK}/missing/out.csv)
    expect_one_line_error(missing/out.csv "cannot write")
    expect_status(1 ${WORK}/absent.vltc --xlsx new.xlsx)
    expect_one_line_error(absent.vltc)
    expect_absent(new.xlsx)

elseif(CASE STREQUAL "all_at_once")
    expect_status(0 ${house} --xml a.xml --docx b.docx --save c.vltc --inventory --check)
    expect_contains("${out}" "Total toitures = 60.0 m²")
    foreach(f a.xml b.docx c.vltc)
        if(NOT EXISTS ${WORK}/${f})
            message(FATAL_ERROR "${f} was not written")
        endif()
    endforeach()
    file(READ ${house} original)
    file(READ ${WORK}/c.vltc saved)
    expect_equal("${saved}" "${original}" "the project saved beside the exports")

elseif(CASE STREQUAL "locale_blind")
    # What the companion writes reads the same under a decimal-comma locale as under C.
    execute_process(COMMAND locale -a OUTPUT_VARIABLE installed ERROR_QUIET)
    string(TOLOWER "${installed}" installed)
    set(missing "")
    foreach(loc C fr_FR.UTF-8 de_DE.UTF-8 fr_CH.UTF-8 it_IT.UTF-8)
        string(TOLOWER "${loc}" wanted)
        string(REPLACE "utf-8" "utf8" wanted "${wanted}")
        if(NOT loc STREQUAL "C" AND NOT installed MATCHES "(^|\n)${wanted}(\n|$)")
            list(APPEND missing ${loc})
            continue()
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${loc} LANG=${loc}
                                ${EXPORT} ${house} --xml ${loc}.xml --save ${loc}.vltc --inventory
                                --csv ${loc}.csv
                        RESULT_VARIABLE rc OUTPUT_FILE ${WORK}/${loc}.txt ERROR_VARIABLE err
                        WORKING_DIRECTORY ${WORK})
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "LC_ALL=${loc}: status ${rc}\n${err}")
        endif()
        foreach(ext xml vltc txt csv)
            execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/C.${ext}
                                    ${WORK}/${loc}.${ext} RESULT_VARIABLE differs)
            if(differs)
                file(READ ${WORK}/${loc}.${ext} got)
                message(FATAL_ERROR "LC_ALL=${loc}: the .${ext} output differs from C:\n${got}")
            endif()
        endforeach()
    endforeach()
    if(missing)
        message("SKIPPED: locales not installed: ${missing}")
    endif()

elseif(CASE STREQUAL "sre_agreement")
    # Heated zone 60 m² with a 4 m² trémie, and a 9 m² special area outside the SRE: the
    # inventory, the annex and the import file all give 56.
    expect_status(0 ${DATA}/cli/maison_sre.vltc --inventory --xml sre.xml --docx sre.docx)
    expect_contains("${out}" "SRE totale = 56.0 m²")
    expect_contains("${out}" "1xSRE-2 | -- | u- b1.0 | 9.0 m²")
    file(READ ${WORK}/sre.xml xml)
    expect_contains("${xml}" "<EnergyReferenceArea>56</EnergyReferenceArea>")
    file(ARCHIVE_EXTRACT INPUT ${WORK}/sre.docx DESTINATION ${WORK}/docx PATTERNS word/document.xml)
    file(READ ${WORK}/docx/word/document.xml annex)
    string(REGEX REPLACE "<[^>]*>" "|" cells "${annex}")
    string(REGEX REPLACE "\\|+" "|" cells "${cells}")
    expect_contains("${cells}" "|Total SRE|60.0|56.0|")

elseif(CASE STREQUAL "schema_agreement")
    # Each value the check reports as refused by the import schema is refused by xmllint too, and
    # a value it lets pass validates. Elements of the house by index: 1 wall Mu-1, 2 window Fe-1,
    # 4 roof To-1, 5 floor Sx-1.
    if(NOT XMLLINT OR NOT EXISTS "${SCHEMA}")
        message("SKIPPED: no xmllint or no import schema at ${SCHEMA}")
        return()
    endif()
    file(READ ${house} original)
    string(REPEAT "d" 251 long_text)
    string(REPEAT "n" 51 long_name)
    set(cases
        "refused|surfaces|1|orientation|\"Horizontal\""
        "refused|surfaces|1|temperature_next_room|20.0"
        "refused|surfaces|4|temperature_next_room|20.0"
        "allowed|surfaces|5|temperature_next_room|5.0"
        "refused|surfaces|5|b_factor|1.5"
        "allowed|surfaces|5|b_factor|0.1"
        "refused|surfaces|4|code|\"Toit-1\""
        "allowed|surfaces|4|code|\"Toi-1\""
        "refused|surfaces|4|description|\"${long_text}\""
        "refused|surfaces|2|orientation|null"
        "refused|surfaces|4|orientation|null"
        "allowed|surfaces|4|orientation|\"Horizontal\""
        "refused|name|\"${long_name}\""
        "allowed|name|\"Maison Dubois à Sion\"")
    set(n 0)
    foreach(c ${cases})
        string(REPLACE "|" ";" parts "${c}")
        list(POP_FRONT parts expected)
        list(POP_BACK parts value)
        string(JSON changed SET "${original}" ${parts} "${value}")
        math(EXPR n "${n} + 1")
        file(WRITE ${WORK}/case${n}.vltc "${changed}")
        expect_status(0 case${n}.vltc --xml case${n}.xml)
        execute_process(COMMAND ${XMLLINT} --noout --schema ${SCHEMA} ${WORK}/case${n}.xml
                        RESULT_VARIABLE valid OUTPUT_QUIET ERROR_QUIET)
        run_export(case${n}.vltc --check)
        if(expected STREQUAL "refused" AND (valid EQUAL 0 OR NOT rc EQUAL 3))
            message(FATAL_ERROR "${c}: xmllint ${valid}, check ${rc}: both should refuse")
        elseif(expected STREQUAL "allowed" AND (NOT valid EQUAL 0 OR NOT rc EQUAL 0))
            message(FATAL_ERROR "${c}: xmllint ${valid}, check ${rc}: both should accept\n${out}")
        endif()
    endforeach()

else()
    message(FATAL_ERROR "unknown case ${CASE}")
endif()
