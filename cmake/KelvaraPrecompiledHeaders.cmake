# Precompiled headers. Reading Qt's headers takes most of the time of compiling one of our files, so the
# libraries and programs built on kelvara_core share two precompiled sets of them: one for the code of
# src/ and app/, and a larger one for tests/ and bench/, whose files include <QtTest> and with it all of
# QtCore. QtTest itself stays out: its headers read QT_TESTCASE_BUILDDIR, which differs per folder, and GCC
# uses a precompiled header only where every macro it was built with is defined alike.
#
# Sharing works because every kelvara_core user is compiled with the same options and at least kelvara_core's
# Qt macros; a file whose options differ still compiles, without the precompiled headers, and GCC says so
# (-Winvalid-pch). A target whose compile flags differ (kelvara_crypto gets -pthread from glib) takes its own
# copy with kelvara_precompile_common_headers().

option(KELVARA_PRECOMPILE_HEADERS "Precompile the Qt and standard headers the code has in common" ON)

set(KELVARA_QTCORE_HEADERS
    <QtCore/QBuffer> <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QCryptographicHash>
    <QtCore/QDateTime> <QtCore/QDebug> <QtCore/QDir> <QtCore/QDirIterator> <QtCore/QElapsedTimer>
    <QtCore/QEventLoop> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QIODevice>
    <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QList> <QtCore/QLocale>
    <QtCore/QMap> <QtCore/QMetaEnum> <QtCore/QMetaType> <QtCore/QMutex> <QtCore/QObject> <QtCore/QPointer>
    <QtCore/QProcess> <QtCore/QProcessEnvironment> <QtCore/QRandomGenerator> <QtCore/QRegularExpression>
    <QtCore/QSaveFile> <QtCore/QSet> <QtCore/QSettings> <QtCore/QStandardPaths> <QtCore/QString>
    <QtCore/QStringList> <QtCore/QTemporaryDir> <QtCore/QTextStream> <QtCore/QThread> <QtCore/QTimer>
    <QtCore/QTranslator> <QtCore/QUrl> <QtCore/QVariant> <QtCore/QtEndian>
    <algorithm> <functional> <map> <memory> <optional> <string> <utility> <vector>)
set(KELVARA_QTNETWORK_HEADERS
    <QtNetwork/QAuthenticator> <QtNetwork/QHostInfo> <QtNetwork/QLocalServer> <QtNetwork/QLocalSocket>
    <QtNetwork/QNetworkAccessManager> <QtNetwork/QNetworkCookie> <QtNetwork/QNetworkProxy>
    <QtNetwork/QNetworkReply> <QtNetwork/QNetworkRequest> <QtNetwork/QSslError> <QtNetwork/QSslSocket>)
set(KELVARA_COMMON_HEADERS ${KELVARA_QTCORE_HEADERS} ${KELVARA_QTNETWORK_HEADERS}
    <QtGui/QColor> <QtGui/QDesktopServices> <QtGui/QFont> <QtGui/QGuiApplication> <QtGui/QIcon>
    <QtGui/QPainter> <QtGui/QPixmap> <QtGui/QScreen> <QtGui/QStandardItemModel>
    <QtWidgets/QApplication> <QtWidgets/QBoxLayout> <QtWidgets/QCheckBox> <QtWidgets/QComboBox>
    <QtWidgets/QDialog> <QtWidgets/QFrame> <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QPushButton>
    <QtWidgets/QWidget>
    <QtSql/QSqlDatabase> <QtSql/QSqlError> <QtSql/QSqlQuery>)

# The Qt modules whose macros (QT_CORE_LIB, ...) every kelvara_core user is compiled with.
set(KELVARA_COMMON_HEADER_MODULES Qt6::Core Qt6::Gui Qt6::Network Qt6::Svg Qt6::Widgets)

# Gives target a precompiled copy of its own of the common headers, or of the given ones.
function(kelvara_precompile_common_headers target)
    set(headers ${ARGN})
    if(NOT headers)
        set(headers ${KELVARA_COMMON_HEADERS})
    endif()
    if(KELVARA_PRECOMPILE_HEADERS)
        target_precompile_headers(${target} PRIVATE ${headers})
    endif()
endfunction()

# The two shared sets, each built by a target of its own that has kelvara_core's compile flags.
function(_kelvara_add_header_set name)
    set(source "${CMAKE_BINARY_DIR}/precompiled/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Builds the precompiled headers of ${name}.\n")
    add_library(${name} OBJECT "${source}")
    target_link_libraries(${name} PRIVATE ${KELVARA_COMMON_HEADER_MODULES})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

# Sets result to YES when target links kelvara_core, directly or through other targets.
function(_kelvara_links_core target result)
    get_property(known GLOBAL PROPERTY _KELVARA_LINKS_CORE_${target} SET)
    if(known)
        get_property(answer GLOBAL PROPERTY _KELVARA_LINKS_CORE_${target})
        set(${result} ${answer} PARENT_SCOPE)
        return()
    endif()
    # Static libraries may link each other in a circle; one being looked at counts as not linking it.
    set_property(GLOBAL PROPERTY _KELVARA_LINKS_CORE_${target} NO)
    set(answer NO)
    if(target STREQUAL "kelvara_core")
        set(answer YES)
    else()
        get_target_property(type ${target} TYPE)
        set(libraries "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${target} LINK_LIBRARIES)
            if(direct)
                list(APPEND libraries ${direct})
            endif()
        endif()
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND libraries ${interface})
        endif()
        foreach(library IN LISTS libraries)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
            # The test programs' shared library brings code, not headers or compile definitions.
            if(library STREQUAL "kelvara_test_runtime")
                continue()
            endif()
            if(library MATCHES "^kelvara_" AND TARGET ${library})
                _kelvara_links_core(${library} linked)
                if(linked)
                    set(answer YES)
                    break()
                endif()
            endif()
        endforeach()
    endif()
    set_property(GLOBAL PROPERTY _KELVARA_LINKS_CORE_${target} ${answer})
    set(${result} ${answer} PARENT_SCOPE)
endfunction()

function(_kelvara_share_headers_in directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
           OR target MATCHES "^kelvara_precompiled_")
            continue()
        endif()
        get_target_property(own ${target} PRECOMPILE_HEADERS)
        get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
        if(own OR reused OR disabled)
            continue()
        endif()
        _kelvara_links_core(${target} links_core)
        if(NOT links_core)
            continue()
        endif()
        get_target_property(source_dir ${target} SOURCE_DIR)
        if(source_dir MATCHES "^${CMAKE_SOURCE_DIR}/(tests|bench)(/|$)")
            target_precompile_headers(${target} REUSE_FROM kelvara_precompiled_tests)
        else()
            target_precompile_headers(${target} REUSE_FROM kelvara_precompiled_code)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _kelvara_share_headers_in("${subdirectory}")
    endforeach()
endfunction()

# Call once every target is declared: gives each kelvara_core user below directory one of the shared sets.
function(kelvara_share_precompiled_headers directory)
    if(NOT KELVARA_PRECOMPILE_HEADERS)
        return()
    endif()
    _kelvara_add_header_set(kelvara_precompiled_code ${KELVARA_COMMON_HEADERS})
    _kelvara_add_header_set(kelvara_precompiled_tests ${KELVARA_COMMON_HEADERS} <QtCore/QtCore>)
    _kelvara_share_headers_in("${directory}")
endfunction()
