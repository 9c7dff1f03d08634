// Runs the interface tests inside the program's application object, so that
// their events pass its error hook. Without a platform chosen (test
// discovery at build time) it is offscreen, as under CTest.
#include <QtGlobal>
#include <gtest/gtest.h>

#include "ui/finestra/applicazione.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    zomirel::Applicazione app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
