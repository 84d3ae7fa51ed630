# The interface translations: translations/*.ts compiled by lrelease at build time and embedded
# as ":/translations/<name>.qm". Russian is the source language; en.ts holds the English.
set(KORVAIN_TS_FILES
    ${PROJECT_SOURCE_DIR}/translations/en.ts
    ${PROJECT_SOURCE_DIR}/translations/ru.ts
    ${PROJECT_SOURCE_DIR}/translations/widgets_ru.ts)
set(KORVAIN_QM_DIR ${PROJECT_BINARY_DIR}/translations)
set_source_files_properties(${KORVAIN_TS_FILES} PROPERTIES OUTPUT_LOCATION ${KORVAIN_QM_DIR})
qt5_add_translation(KORVAIN_QM_FILES ${KORVAIN_TS_FILES})
add_custom_target(korvain_translations DEPENDS ${KORVAIN_QM_FILES})

# The resource file lists the .qm files beside it in the build tree.
configure_file(${PROJECT_SOURCE_DIR}/translations/translations.qrc.in
    ${KORVAIN_QM_DIR}/translations.qrc COPYONLY)
target_sources(korvain_main PRIVATE ${KORVAIN_QM_DIR}/translations.qrc)
add_dependencies(korvain_main korvain_translations)
