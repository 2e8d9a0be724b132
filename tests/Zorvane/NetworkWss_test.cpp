// A game of the real runner as a secure WebSocket client of a python3-websockets server whose
// certificate was made at test time: the background connect, the server's 10 kB message, a text
// and a binary message echoed, the server's close and a send refused after it.
#include "RunnerProcess.h"

#include "support/NetPeer.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(NetworkWss, GameTalksToASecureServer)
{
    TempDir scratch("zv_wss");
    ASSERT_TRUE(MakeTestCertificate(scratch.Path()));
    Peer server("ws_server", {(scratch.Path() / "cert.pem").string(), (scratch.Path() / "key.pem").string()});
    const int port = server.Port();
    ASSERT_GT(port, 0);
    const fs::path game = BuildTestGame("network_wss", scratch.Path());
    const std::string url = "wss://127.0.0.1:" + std::to_string(port) + "/secure";
    const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-verbose", "-game", game.string(), url}, scratch.Path(),
                                     {"SSL_CERT_FILE=" + (scratch.Path() / "cert.pem").string()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"connect started 0", "Socket(0): WebSocket connection established",
                                  "connect result: succeeded 1", "message 1: 10000 bytes, type 2",
                                  "message 2: 14 bytes, type 2", "hello over tls", "message 3: 5 bytes, type 1",
                                  "hello", "Socket(0) - Lost connection to 127.0.0.1",
                                  "Attempted to send packet on closed WebSocket", "send after close -1"}))
        << run.out;
    const std::string heard = server.Output(1);
    EXPECT_NE(heard.find("path /secure"), std::string::npos) << heard;
    EXPECT_NE(heard.find("echo str 14"), std::string::npos) << heard;
    EXPECT_NE(heard.find("echo bytes 5"), std::string::npos) << heard;
}

TEST(NetworkWss, UntrustedCertificateFailsTheConnect)
{
    TempDir scratch("zv_wss");
    ASSERT_TRUE(MakeTestCertificate(scratch.Path()));
    Peer server("ws_server", {(scratch.Path() / "cert.pem").string(), (scratch.Path() / "key.pem").string()});
    const int port = server.Port();
    const fs::path game = BuildTestGame("network_wss", scratch.Path());
    const std::string url = "wss://127.0.0.1:" + std::to_string(port) + "/secure";
    // No SSL_CERT_FILE: the system's trust store does not know the certificate.
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-verbose", "-game", game.string(), url}, scratch.Path(), {"SSL_CERT_FILE=/nonexistent.pem"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(InOrder(run.out, {"connect started 0", "certificate not accepted", "connect result: succeeded 0"}))
        << run.out;
}
