/*
 * Checks the parameter sheet from the inside out: the slider's arithmetic, the slider as a QML
 * item, the ParamsEditor model behind the sheet, and the whole sheet with its pickers, focus and
 * Escape handling. Model lists come from a scripted local HTTP server through the shared
 * ChatCompletionsClient, which reads its key from a fake keyring. That client, the keyring and the
 * user defaults are state shared by the tests, so init resets them before each run. A test that
 * needs another key or host changes the stored values first and then rebuilds the client.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ApiKeyStore.h"
#include "ChatCompletionsClient.h"
#include "Conversation.h"
#include "ConversationViewModel.h"
#include "EngineFakes.h"
#include "ParamsEditor.h"
#include "QmlView.h"
#include "ScriptedHttpServer.h"
#include "SliderGeometry.h"
#include "UserDefaults.h"

// Made by Qt's QML tooling for the module, with no header to include, hence the declaration here.
extern void qml_register_types_Tovik_Kit();

// The parameter sheet and its slider.
class TestParamsSheet : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    // Declared before the key store and the client, which are built from it in turn. Members are
    // destroyed in reverse order, so the client goes first and the keyring last.
    FakeSecretStore m_keyring;
    std::unique_ptr<ApiKeyStore> m_keys;
    std::unique_ptr<ChatCompletionsClient> m_client;

    // The caller owns the view. Tests declare their store before it, so the view and its bindings
    // are gone before the store they read.
    std::unique_ptr<QQuickView> show(const QByteArray &qml, QSize size, const QVariantMap &properties = {})
    {
        return QmlView::show(qml, size, properties);
    }

    // Points are in view coordinates and rounded to whole pixels. Each entry of the list is sent
    // as one mouse move, so the list sets how many steps the slider sees.
    static void drag(QQuickView *view, QPointF from, QList<QPointF> to)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, from.toPoint());
        for (QPointF point : to)
            QTest::mouseMove(view, point.toPoint());
        // The release is at the last point reached, or at the press point when there were no
        // moves, since last() must not be called on an empty list.
        QTest::mouseRelease(view, Qt::LeftButton, {}, to.isEmpty() ? from.toPoint() : to.last().toPoint());
    }

private slots:
    // The configuration directory and the two names are set before the first client is built,
    // because QSettings derives its file path from them on Linux. The tests then write to a
    // temporary directory and not to the user's own settings.
    void initTestCase()
    {
        qml_register_types_Tovik_Kit();
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName("TovikTests");
        QCoreApplication::setApplicationName("params_sheet");
        useFreshClient();
    }

    // The shared pointer does not own the client. It is cleared here, before this object and its
    // m_client are destroyed.
    void cleanupTestCase() { ChatCompletionsClient::setShared(nullptr); }

    // QTest calls this before every test function and before every data row, so a key or host
    // stored by one row is not seen by the next. The client is rebuilt last, from the emptied
    // stores.
    void init()
    {
        m_keyring.entries.clear();
        sharedUserDefaults().clear();
        useFreshClient();
    }

    void sliderGeometry_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("restingOffset");
        QTest::addColumn<double>("translation");
        QTest::addColumn<double>("draggedOffset");
        QTest::addColumn<double>("writtenValue");
        // The travel is the width less the height, the knob being as wide as it is high: 300 - 20
        // = 280. The value 0.7 of 0 to 2 rests at 0.35 * 280 = 98, and 98 + 42 = 140 is half the
        // travel, which writes 1.
        QTest::newRow("rest and drag +42") << 300.0 << 20.0 << 0.0 << 2.0 << 0.7 << 98.0 << 42.0 << 140.0 << 1.0;
        // 98 + 900 is far beyond the travel, so the offset is held at 280 and the upper bound is
        // written.
        QTest::newRow("far past the right end") << 300.0 << 20.0 << 0.0 << 2.0 << 0.7 << 98.0 << 900.0 << 280.0 << 2.0;
        QTest::newRow("far past the left end") << 300.0 << 20.0 << 0.0 << 2.0 << 0.7 << 98.0 << -900.0 << 0.0 << 0.0;
        // A range that starts below zero: the travel is 200, 2 rests at its end, and 100 points
        // back gives -2 + 0.5 * 4 = 0.
        QTest::newRow("middle of a penalty") << 220.0 << 20.0 << -2.0 << 2.0 << 2.0 << 200.0 << -100.0 << 100.0 << 0.0;
        // A stored value outside the range is clamped only for display, at offset 0 here. With no
        // translation the offset still maps back to the lower bound, 0, not to -3.
        QTest::newRow("value below the range rests at 0") << 300.0 << 20.0 << 0.0 << 1.0 << -3.0 << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("value above the range rests at L") << 300.0 << 20.0 << 0.0 << 1.0 << 7.0 << 280.0 << 0.0 << 280.0 << 1.0;
    }

    void sliderGeometry()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, value);
        QFETCH(double, restingOffset);
        QFETCH(double, translation);
        QFETCH(double, draggedOffset);
        QFETCH(double, writtenValue);
        // The other functions divide by the travel or by the range, so isUsable is the
        // precondition for calling them.
        QVERIFY(SliderGeometry::isUsable(width, height, lower, upper));
        const double travel = SliderGeometry::travel(width, height);
        QCOMPARE(SliderGeometry::offsetForValue(value, travel, lower, upper), restingOffset);
        // The drag starts from the resting offset, not from the pointer's position, so the knob
        // does not jump when it is pressed.
        const double dragged = SliderGeometry::dragOffset(restingOffset, translation, travel);
        QCOMPARE(dragged, draggedOffset);
        QCOMPARE(SliderGeometry::valueForOffset(dragged, travel, lower, upper), writtenValue);
    }

    void sliderIsUnusableWithoutTravelOrRange_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        // A travel of 20 - 20 = 0 leaves no distance to map values onto.
        QTest::newRow("width equals height") << 20.0 << 20.0 << 0.0 << 2.0;
        QTest::newRow("narrower than high") << 10.0 << 20.0 << 0.0 << 2.0;
        QTest::newRow("zero size") << 0.0 << 0.0 << 0.0 << 2.0;
        // Equal bounds make the range 0, and dividing by it would give NaN or infinity.
        QTest::newRow("single-point range") << 300.0 << 20.0 << 1.0 << 1.0;
        QTest::newRow("reversed range") << 300.0 << 20.0 << 2.0 << 0.0;
        // Every ordering comparison with NaN is false, so a check written as a rejection, such as
        // upper <= lower, would let this row through.
        QTest::newRow("NaN bound") << 300.0 << 20.0 << qQNaN() << 2.0;
        QTest::newRow("infinite width") << qInf() << 20.0 << 0.0 << 2.0;
    }

    void sliderIsUnusableWithoutTravelOrRange()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QVERIFY(!SliderGeometry::isUsable(width, height, lower, upper));
    }

    void sliderViewDragsFromItsRestingOffset()
    {
        auto view = show("import Tovik.Kit\nimport QtQuick\n"
                         "Item { SliderView { objectName: 'slider'; x: 50; y: 40; width: 300; height: 20; from: 0; to: 2; value: 0.7 } }",
                         QSize(400, 100));
        QVERIFY(view);
        QQuickItem *slider = view->rootObject()->findChild<QQuickItem *>("slider");
        QVERIFY(slider);
        // The same numbers as the first geometry row, now read from the QML item: 0.35 * 280 = 98.
        QCOMPARE(slider->property("progressWidth").toDouble(), 98.0);
        QQuickItem *track = slider->findChild<QQuickItem *>("sliderTrack");
        QCOMPARE(track->height(), 5.0);
        // Half the track's height of 5, which makes its ends fully round.
        QCOMPARE(track->property("radius").toDouble(), 2.5);
        QSignalSpy edited(slider, SIGNAL(valueEdited(double)));

        // The knob's centre: 50 + 98 + 10 = 158. Less than 10 points of movement starts nothing.
        drag(view.get(), {158, 50}, {{163, 50}, {165, 52}});
        // The moves reach only 5 and then about 7 points from the press, so the drag never begins
        // and the knob stays where it was.
        QCOMPARE(edited.count(), 0);
        QCOMPARE(slider->property("progressWidth").toDouble(), 98.0);

        // The first move is 12 points, enough to start the drag and write a value. The second is
        // 42 points from the press, so the knob ends at 98 + 42 = 140 and the value at 1.
        drag(view.get(), {158, 50}, {{170, 50}, {200, 50}});
        QVERIFY(edited.count() >= 2);
        QCOMPARE(edited.last().at(0).toDouble(), 1.0);
        QCOMPARE(slider->property("progressWidth").toDouble(), 140.0);
        QCOMPARE(slider->property("lastWidth").toDouble(), 140.0);

        // A click on the track away from the knob does nothing.
        edited.clear();
        // After the drag the knob covers x from 50 + 140 = 190 to 210, so 320 is on the bare
        // track.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(320, 50));
        QCOMPARE(edited.count(), 0);
    }

    void sliderViewWithoutTravelIgnoresSizesAndDrags()
    {
        auto view = show("import Tovik.Kit\nimport QtQuick\n"
                         "Item { SliderView { objectName: 'slider'; x: 50; y: 40; width: 300; height: 20; from: 0; to: 2; value: 1 } }",
                         QSize(400, 100));
        QVERIFY(view);
        QQuickItem *slider = view->rootObject()->findChild<QQuickItem *>("slider");
        QCOMPARE(slider->property("progressWidth").toDouble(), 140.0);
        QSignalSpy edited(slider, SIGNAL(valueEdited(double)));

        // Squeezed to its height: the knob keeps its place and a drag writes nothing.
        slider->setWidth(20);
        // The value 1 of 0 to 2 gave 140 at full width. With no travel left no new offset can be
        // worked out, so the last one is kept.
        QCOMPARE(slider->property("progressWidth").toDouble(), 140.0);
        QVERIFY(!slider->property("usable").toBool());
        drag(view.get(), {50 + 140 + 10, 50}, {{230, 50}, {260, 50}});
        QCOMPARE(edited.count(), 0);

        // An empty range: no value is ever written, so no NaN reaches the owner.
        slider->setWidth(300);
        // The width was restored first, so the empty range from 0 to 0 is the only thing that
        // makes the slider unusable here.
        slider->setProperty("to", 0.0);
        drag(view.get(), {50 + 140 + 10, 50}, {{230, 50}, {260, 50}});
        QCOMPARE(edited.count(), 0);
    }

    void modelsOfferedAndValuesShown_data()
    {
        QTest::addColumn<bool>("hasUserKey");
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<QStringList>("offered");
        // Without a user key only names containing 3.5 are offered, and the built-in list has just
        // one of them.
        QTest::newRow("no key: the 3.5 names") << false << ParamsEditor::builtInModels() << QStringList{"gpt-3.5-turbo"};
        QTest::newRow("key: all in order") << true << ParamsEditor::builtInModels() << ParamsEditor::builtInModels();
        // The match is on the exact text: b-3,5 has a comma and is dropped, while a-3.5 passes
        // although it is no GPT name.
        QTest::newRow("no key, case-sensitive text") << false << QStringList{"a-3.5", "b-3,5", "gpt-3.5-turbo-16k"}
                                                     << QStringList{"a-3.5", "gpt-3.5-turbo-16k"};
        QTest::newRow("empty list") << true << QStringList{} << QStringList{};
    }

    void modelsOfferedAndValuesShown()
    {
        QFETCH(bool, hasUserKey);
        QFETCH(QStringList, models);
        QFETCH(QStringList, offered);
        QCOMPARE(ParamsEditor::availableModels(hasUserKey, models), offered);
    }

    void valueFormat()
    {
        // Always two decimals, padded with zeros, so 2 becomes 2.00 and the label keeps its form
        // during a drag.
        QCOMPARE(ParamsEditor::formatValue(1.35), QString("1.35"));
        QCOMPARE(ParamsEditor::formatValue(-1.5), QString("-1.50"));
        QCOMPARE(ParamsEditor::formatValue(0.7), QString("0.70"));
        QCOMPARE(ParamsEditor::formatValue(2), QString("2.00"));
    }

    void editsReportTheWholeRecordOncePerChange()
    {
        ParamsEditor editor;
        Conversation conversation = Conversation::withDefaults("c1", "Scan", "Be brief");
        QSignalSpy conversationChanged(&editor, &ParamsEditor::conversationChanged);
        QSignalSpy updated(&editor, &ParamsEditor::updated);
        editor.open(QVariant::fromValue(conversation));
        QCOMPARE(updated.count(), 0); // coming on screen reports nothing

        editor.setContextMessages(50);
        QCOMPARE(updated.count(), 1);
        Conversation expected = conversation;
        expected.contextMessages = 50;
        QCOMPARE(updated[0][0].value<Conversation>(), expected);
        // Setting the value it already has is no change, so the count stays at 1.
        editor.setContextMessages(50);
        QCOMPARE(updated.count(), 1);

        editor.setParameter("presencePenalty", -1.5);
        editor.setParameter("topP", 0.25);
        editor.setModel("gpt-4o");
        // One report for the context messages and one for each of the three calls above, 1 + 3 =
        // 4. The last report holds all the edits so far, not just the model.
        QCOMPARE(updated.count(), 4);
        expected.presencePenalty = -1.5;
        expected.topP = 0.25;
        expected.model = "gpt-4o";
        QCOMPARE(updated.last()[0].value<Conversation>(), expected);
    }

    void sheetOffersTheFetchedModels()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        // The answer is queued before the view exists, because the view starts the fetch by
        // itself. The ids are out of order and mixed with other kinds to show filtering and
        // sorting.
        server.enqueue(ScriptedHttpServer::whole(
            200, "application/json",
            R"({"object":"list","data":[{"id":"dall-e-3"},{"id":"gpt-4o"},{"id":"gpt-3.5-turbo"},{"id":"GPT-4"}]})"));
        useServerWithUserKey(server);

        ConversationViewModel store;
        store.setShowParamEditSheetView(true);
        // The store is passed as a plain QObject pointer, the form a QML property can hold without
        // knowing the C++ class.
        auto view = show("import Tovik.Kit\nimport QtQuick\nParamsEditView { }", QSize(420, 500),
                         {{"store", QVariant::fromValue(static_cast<QObject *>(&store))}});
        QVERIFY(view);
        QObject *editor = view->rootObject()->property("editor").value<QObject *>();
        QVERIFY(editor);
        QCOMPARE(editor->property("availableModels").toStringList(), ParamsEditor::builtInModels());
        // dall-e-3 is dropped, and so is GPT-4, as the match is case-sensitive. The other two come
        // back sorted, although the server sent gpt-4o first.
        QTRY_COMPARE(editor->property("availableModels").toStringList(), (QStringList{"gpt-3.5-turbo", "gpt-4o"}));
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].path, QByteArray("/v1/models"));
        QCOMPARE(server.requests[0].headers.value("authorization"), QByteArray("Bearer sk-test"));
        QQuickItem *picker = view->rootObject()->findChild<QQuickItem *>("modelPicker");
        QVERIFY(picker);
        QCOMPARE(picker->property("count").toInt(), 2);

        QQuickItem *close = view->rootObject()->findChild<QQuickItem *>("closeButton");
        QVERIFY(close);
        QSignalSpy updated(view->rootObject(), SIGNAL(update(QVariant)));
        // Emitting the button's signal directly skips the mouse. Closing only lowers the store's
        // flag and must not be reported as an edit.
        QMetaObject::invokeMethod(close, "clicked");
        QVERIFY(!store.showParamEditSheetView());
        QCOMPARE(updated.count(), 0);
    }

    // Presented from the store's flag (already set when it is built, as in the picture program),
    // the sheet is 480 high with its drag indicator, and every knob rests at its value.
    void sheetIsFixedHighAndPlacesKnobsAtTheirValues()
    {
        ConversationViewModel store;
        Conversation conversation = Conversation::withDefaults("c1", "Scan", "");
        conversation.temperature = 0.7;
        conversation.topP = 0.9;
        conversation.frequencyPenalty = -0.5;
        conversation.presencePenalty = 1.25;
        store.setConversation(conversation);
        store.setShowParamEditSheetView(true);
        auto view = show("import Tovik.Kit\nimport QtQuick\nItem { id: root; property var store\n"
                         " ParamsSheet { objectName: 'sheet'; store: root.store } }",
                         QSize(600, 500), {{"store", QVariant::fromValue(static_cast<QObject *>(&store))}});
        QVERIFY(view);
        QObject *sheet = view->rootObject()->findChild<QObject *>("sheet");
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("height").toDouble(), 480.0);
        auto *background = sheet->property("background").value<QQuickItem *>();
        QVERIFY(background);
        QQuickItem *indicator = background->findChild<QQuickItem *>("dragIndicator");
        QVERIFY(indicator);
        auto *loader = sheet->property("contentItem").value<QQuickItem *>();
        QVERIFY(loader);
        // The content item is a loader, so the sheet being open and its content being there are
        // waited for separately.
        QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
        QQuickItem *content = loader->property("item").value<QQuickItem *>();
        QVERIFY(indicator->isVisible());
        // The values sit at different shares of their ranges, so mixed-up sliders would show: 0.7
        // of 0 to 2 is 35 percent of the travel, 0.9 of 0 to 1 is 90, -0.5 of -2 to 2 is 37.5, and
        // 1.25 is 81.25.
        const QList<std::tuple<const char *, double, double, double>> rows{
            {"temperatureSlider", 0.7, 0, 2}, {"topPSlider", 0.9, 0, 1},
            {"frequencyPenaltySlider", -0.5, -2, 2}, {"presencePenaltySlider", 1.25, -2, 2}};
        for (const auto &[name, value, lower, upper] : rows) {
            QQuickItem *slider = content->findChild<QQuickItem *>(name);
            QVERIFY2(slider, name);
            // The expected offset is worked out from the width the layout really gave the slider,
            // so the test does not depend on the sheet's margins.
            const double travel = SliderGeometry::travel(slider->width(), slider->height());
            // A slider that had not been laid out would have no travel, and the comparison below
            // would then mean nothing.
            QVERIFY(travel > 0);
            QCOMPARE(slider->property("progressWidth").toDouble(),
                     SliderGeometry::offsetForValue(value, travel, lower, upper));
        }

        // Closing it through the store removes it; the flag alone decides.
        store.setShowParamEditSheetView(false);
        // A popup stays visible until its exit transition has ended, hence the polling.
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // A drag of the temperature slider reports every value it writes; the label follows.
    void sheetReportsEverySliderValue()
    {
        ConversationViewModel store;
        Conversation conversation = Conversation::withDefaults("c1", "Scan", "");
        conversation.temperature = 0.5;
        store.setConversation(conversation);
        auto view = show("import Tovik.Kit\nimport QtQuick\nParamsEditView { }", QSize(420, 500),
                         {{"store", QVariant::fromValue(static_cast<QObject *>(&store))}});
        QVERIFY(view);
        QSignalSpy updated(view->rootObject(), SIGNAL(update(QVariant)));
        QQuickItem *slider = view->rootObject()->findChild<QQuickItem *>("temperatureSlider");
        QVERIFY(slider);
        const double travel = slider->width() - slider->height();
        // The press point is the knob's centre: 10 points past its left edge and 10 down, for a
        // slider 20 high.
        const QPointF knob = slider->mapToScene({slider->property("progressWidth").toDouble() + 10, 10});
        // The value 0.5 of 0 to 2 rests at a quarter of the travel. A move of 12 points starts the
        // drag, a further quarter puts the knob at the middle, which is 1, and a whole travel
        // overshoots and is held at 2.
        drag(view.get(), knob, {knob + QPointF(12, 0), knob + QPointF(travel / 4, 0), knob + QPointF(travel, 0)});
        QCOMPARE(updated.count(), 3);
        QCOMPARE(updated[1][0].value<QVariant>().value<Conversation>().temperature, 1.0);
        const Conversation last = updated.last()[0].value<QVariant>().value<Conversation>();
        QCOMPARE(last.temperature, 2.0);
        // Each report is the whole conversation, so the fields the slider does not touch must come
        // through unchanged.
        QCOMPARE(last.topP, conversation.topP);
        QQuickItem *label = view->rootObject()->findChild<QQuickItem *>("temperatureValue");
        QCOMPARE(label->property("text").toString(), QString("2.00"));
    }

    void failedOrEmptyFetch()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(ScriptedHttpServer::whole(401, "application/json", R"({"error":{"message":"bad key"}})"));
        // The server hands out its answers in the order they were queued: the refusal goes to the
        // first fetch and this list to the second. It has no GPT name, so nothing of it is left
        // after filtering.
        server.enqueue(ScriptedHttpServer::whole(200, "application/json", R"({"data":[{"id":"whisper-1"}]})"));
        useServerWithUserKey(server);

        ParamsEditor editor;
        editor.fetchModels();
        QTRY_COMPARE(server.requests.size(), 1);
        // The request reaches the server before its reply is handled, so the end of the fetch is
        // waited for as well. Otherwise the names would be compared too early.
        QTRY_VERIFY(!editor.isFetchingModels());
        QCOMPARE(editor.gptModels(), ParamsEditor::builtInModels()); // a failure keeps the names

        // Attached after the failed fetch, so it counts only the change made by the second one.
        QSignalSpy changed(&editor, &ParamsEditor::gptModelsChanged);
        editor.fetchModels();
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(editor.gptModels(), QStringList()); // an empty list empties the picker
    }

    // A key given by OPENAI_API_KEY alone counts as a key: every name is offered.
    void anEnvironmentKeyCountsAsAKey_data()
    {
        QTest::addColumn<QString>("keyringKey");    // "-": none stored
        QTest::addColumn<QByteArray>("environment"); // empty: unset
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("no key") << "-" << QByteArray() << QStringList{"gpt-3.5-turbo"};
        QTest::newRow("OPENAI_API_KEY only") << "-" << QByteArray("sk-env") << ParamsEditor::builtInModels();
        QTest::newRow("keyring only") << "sk-stored" << QByteArray() << ParamsEditor::builtInModels();
        // An entry that exists but is empty still counts as a key, which is why the rows need "-"
        // as a separate mark for no entry.
        QTest::newRow("empty keyring entry") << "" << QByteArray() << ParamsEditor::builtInModels();
    }

    void anEnvironmentKeyCountsAsAKey()
    {
        QFETCH(QString, keyringKey);
        QFETCH(QByteArray, environment);
        QFETCH(QStringList, offered);
        if (keyringKey != "-")
            m_keyring.entries.insert("openApiKey", keyringKey);
        if (environment.isEmpty())
            qunsetenv("OPENAI_API_KEY");
        else
            qputenv("OPENAI_API_KEY", environment);
        // init built a client before this row's key and variable were in place, so a new one is
        // needed to pick them up.
        useFreshClient();
        ParamsEditor editor;
        QCOMPARE(editor.availableModelNames(), offered);
        // The environment belongs to the whole process, so the variable is removed again for the
        // tests that follow.
        qunsetenv("OPENAI_API_KEY");
    }

    // A failed fetch says why under the model picker (the key the server echoed blanked); the
    // built-in names stay. The next successful fetch removes the text.
    void aFailedFetchShowsItsReasonInTheSheet()
    {
        ScriptedHttpServer server;
        QVERIFY(server.listen());
        server.enqueue(ScriptedHttpServer::whole(401, "application/json",
                                                 R"({"error":{"message":"Incorrect API key provided: sk-test"}})"));
        server.enqueue(ScriptedHttpServer::whole(200, "application/json", R"({"data":[{"id":"gpt-4o"}]})"));
        useServerWithUserKey(server);

        ConversationViewModel store;
        auto view = show("import Tovik.Kit\nimport QtQuick\nParamsEditView { }", QSize(420, 560),
                         {{"store", QVariant::fromValue(static_cast<QObject *>(&store))}});
        QVERIFY(view);
        QQuickItem *status = view->rootObject()->findChild<QQuickItem *>("modelListStatus");
        QVERIFY(status);
        // The view fetches on its own when it is created, and the text appears once the 401 has
        // been handled.
        QTRY_VERIFY(status->property("text").toString().startsWith("Could not fetch the model list: "));
        const QString shown = status->property("text").toString();
        QVERIFY2(shown.contains("Incorrect API key provided"), qPrintable(shown));
        // The server's message repeats the key in use, so the shown text must have it removed
        // while keeping the rest of the reason.
        QVERIFY2(!shown.contains("sk-test"), qPrintable(shown));
        QVERIFY(status->isVisible());
        // Being visible only means not hidden, so the label's rectangle is also checked against
        // the 420 by 560 view, where it could otherwise be cut off.
        const QRectF onScreen = status->mapRectToScene(QRectF(0, 0, status->width(), status->height()));
        QVERIFY(QRectF(0, 0, 420, 560).contains(onScreen));
        QObject *editor = view->rootObject()->property("editor").value<QObject *>();
        QCOMPARE(editor->property("availableModels").toStringList(), ParamsEditor::builtInModels());

        QMetaObject::invokeMethod(editor, "fetchModels");
        QTRY_COMPARE(editor->property("availableModels").toStringList(), QStringList{"gpt-4o"});
        QCOMPARE(status->property("text").toString(), QString());
        QVERIFY(!status->isVisible());
    }

    // In its sheet, Escape closes an open picker first, then the parameter sheet.
    void escapeClosesThePickerThenTheSheet()
    {
        ConversationViewModel store;
        store.setShowParamEditSheetView(true);
        auto view = show("import Tovik.Kit\nimport QtQuick\nItem {\n id: root\n property var store\n"
                         " Sheet { id: sheet; objectName: 'sheet'; presented: store.showParamEditSheetView\n"
                         "  onDismissed: store.showParamEditSheetView = false\n"
                         "  contentItem: ParamsEditView { width: 380; store: root.store } } }",
                         QSize(600, 560), {{"store", QVariant::fromValue(static_cast<QObject *>(&store))}});
        QVERIFY(view);
        // Key events go to the active window, so the view asks for activation before any key is
        // sent.
        view->requestActivate();
        QObject *sheet = view->rootObject()->findChild<QObject *>("sheet");
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *combo = view->rootObject()->findChild<QQuickItem *>("modelPicker");
        QVERIFY(combo);
        QObject *popup = combo->property("popup").value<QObject *>();
        // The row is two levels above the picker, so this depends on how the row nests its items.
        // An extra wrapper in the QML would make the click land elsewhere.
        QQuickItem *row = combo->parentItem()->parentItem();
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, row->mapToScene(QPointF(20, row->height() / 2)).toPoint());
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!popup->property("visible").toBool());
        // The first Escape must be used up by the picker's popup: the store's flag and the sheet
        // are both unchanged.
        QVERIFY(store.showParamEditSheetView());
        QVERIFY(sheet->property("visible").toBool());
        QTest::keyClick(view.get(), Qt::Key_Escape);
        // Dismissing sets the store's flag, and the sheet's presented binding then follows it, so
        // the flag changes before the sheet is gone.
        QTRY_VERIFY(!store.showParamEditSheetView());
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // The sheet opens with its first picker focused, and keys reach it: Tab goes on to the next.
    void firstPickerHasTheKeysWhenTheSheetOpens()
    {
        ConversationViewModel store;
        store.setShowParamEditSheetView(true);
        auto view = show("import Tovik.Kit\nimport QtQuick\nItem { id: root; property var store\n"
                         " ParamsSheet { objectName: 'sheet'; store: root.store } }",
                         QSize(600, 500), {{"store", QVariant::fromValue(static_cast<QObject *>(&store))}});
        QVERIFY(view);
        view->requestActivate();
        QObject *sheet = view->rootObject()->findChild<QObject *>("sheet");
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *context = view->rootObject()->findChild<QQuickItem *>("contextPicker");
        auto *model = view->rootObject()->findChild<QQuickItem *>("modelPicker");
        QVERIFY(context && model);
        // The focus arrives while the sheet opens, so it is polled. The Tab below is handled
        // within the key click and can be checked at once.
        QTRY_VERIFY(context->hasActiveFocus());
        QTest::keyClick(view.get(), Qt::Key_Tab);
        QVERIFY(model->hasActiveFocus());
    }

    // A click on the row's label opens its picker, as a click on the picker does.
    void aClickAnywhereOnAPickerRowOpensThePicker_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::newRow("context") << "contextPicker";
        QTest::newRow("model") << "modelPicker";
    }

    void aClickAnywhereOnAPickerRowOpensThePicker()
    {
        QFETCH(QString, picker);
        ConversationViewModel store;
        auto view = show("import Tovik.Kit\nimport QtQuick\nParamsEditView { }", QSize(420, 560),
                         {{"store", QVariant::fromValue(static_cast<QObject *>(&store))}});
        QVERIFY(view);
        auto *combo = view->rootObject()->findChild<QQuickItem *>(picker);
        QVERIFY(combo);
        QObject *popup = combo->property("popup").value<QObject *>();
        // The popup must start closed, or the check after the click would pass without the click
        // having done anything.
        QVERIFY(popup && !popup->property("visible").toBool());
        QQuickItem *row = combo->parentItem()->parentItem();
        // Near the row's left edge, on its label.
        const QPointF label = row->mapToScene(QPointF(20, row->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, label.toPoint());
        QTRY_VERIFY(popup->property("visible").toBool());
    }

private:
    // The keyring holds a user key and the stored host is the local server.
    void useServerWithUserKey(const ScriptedHttpServer &server)
    {
        m_keyring.entries.insert("openApiKey", "sk-test");
        sharedUserDefaults().setValue("Zelbit.apiHost", server.hostSetting());
        useFreshClient();
    }

    void useFreshClient()
    {
        // The client is built from the key store, so the store is replaced first.
        m_keys = std::make_unique<ApiKeyStore>(m_keyring); // reads the keyring afresh
        // The timeout of 2000 ms keeps a request without an answer from holding up the tests for
        // long.
        m_client = std::make_unique<ChatCompletionsClient>(*m_keys, std::chrono::milliseconds(2000));
        // Assigning m_client deleted the previous client, so the shared pointer has to be moved to
        // the new one before anything else uses it.
        ChatCompletionsClient::setShared(m_client.get());
    }
};

QTEST_MAIN(TestParamsSheet)
#include "tst_params_sheet.moc"
