# Precompiled headers: the Qt, standard and test-framework headers that nearly every file of a
# target includes are parsed once per target instead of once per file (about a third of the
# compile time of a window file). -DVELORA_PCH=OFF compiles every file on its own includes, which
# is how to check that a file names everything it uses.

option(VELORA_PCH "Precompile the common Qt and standard headers of each target" ON)

set(VELORA_PCH_CORE
  <QString> <QStringList> <QList> <QByteArray> <QHash> <QSet> <QVariant> <QDate> <QDateTime>
  <QDir> <QFile> <QFileInfo> <QRegularExpression> <QObject>
  <algorithm> <array> <functional> <memory> <optional> <utility> <vector>)
set(VELORA_PCH_WIDGETS ${VELORA_PCH_CORE}
  <QPointer> <QTimer> <QWidget> <QDialog> <QApplication> <QAction> <QMenu> <QPainter>
  <QLabel> <QLineEdit> <QPushButton> <QToolButton> <QCheckBox> <QComboBox> <QBoxLayout>
  <QGridLayout> <QTreeView> <QHeaderView> <QMessageBox> <QAbstractItemModel>)

# velora_precompile(<target> core|widgets [extra headers…]): the header set of a target that uses
# Qt Core alone or Qt Widgets, with any headers of its own framework (gtest, QtTest, benchmark).
function(velora_precompile target kind)
  if(NOT VELORA_PCH)
    return()
  endif()
  if(kind STREQUAL "core")
    set(headers ${VELORA_PCH_CORE})
  elseif(kind STREQUAL "widgets")
    set(headers ${VELORA_PCH_WIDGETS})
  else()
    message(FATAL_ERROR "velora_precompile: unknown kind ${kind}")
  endif()
  target_precompile_headers(${target} PRIVATE ${headers} ${ARGN})
endfunction()

# Test programs are compiled in batches of files (a unity build): their files share most headers
# and the test frameworks' templates, so a batch costs little more than one file. Names a test
# file keeps to itself must therefore be unique within its program (shared helpers live in
# tests/test_text.h). -DVELORA_UNITY_TESTS=OFF compiles them one by one.
option(VELORA_UNITY_TESTS "Compile the test programs in batches of files" ON)
# The plain tree's test programs carry no debug information (a quarter of their compile time);
# the sanitized tree keeps its line tables for its reports. ON keeps full debug information.
option(VELORA_TEST_DEBUG_INFO "Full debug information in the plain tree's test programs" OFF)

function(velora_test_program target)
  if(VELORA_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # GCC warns about fixtures in anonymous namespaces once their file is included by the batch;
    # each file is still included exactly once, so nothing is shared across translation units.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(NOT VELORA_TEST_DEBUG_INFO AND NOT VELORA_SANITIZE)
    target_compile_options(${target} PRIVATE -g0)
  endif()
endfunction()
