"""HTTPS servers with self-signed certificates, made on request for a Windows test program under Wine.

    https_servers.py COMMAND [ARGUMENT...]

Runs COMMAND with VELOR_HTTPS_SERVERS=PORT in its environment and exits with its status. On
127.0.0.1:PORT a service starts and stops the system's openssl for the program, which cannot do
it itself: Wine runs a Unix program started from Windows as a process apart from Wine's own, with
no handle to wait for or end, and the process it forks for that keeps copies of the program's
open files and sockets. One request per connection, one line, answered and then closed:

    serve WWW|HTTP FOLDER   makes cert.pem and key.pem in FOLDER (a Unix path) and serves its
                            files with openssl s_server -WWW or -HTTP on a free loopback port;
                            answers the port, or "error: ..." and the reason
    handshake PORT CERT     a verified handshake with that server, trusting CERT; answers the
                            exit code of openssl s_client on the first line, then its output
    stop PORT               ends that server; answers "stopped"

Every server still running when COMMAND ends is stopped.
"""
import os
import socket
import socketserver
import subprocess
import sys
import threading

servers = {}
servers_lock = threading.Lock()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve(mode, folder):
    made = subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
         "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
        cwd=folder, capture_output=True, text=True, timeout=60)
    if made.returncode != 0:
        return "error: the certificate could not be made: " + made.stderr.strip()
    port = free_port()
    server = subprocess.Popen(
        ["openssl", "s_server", "-quiet", "-" + mode, "-accept", "127.0.0.1:%d" % port,
         "-cert", "cert.pem", "-key", "key.pem"],
        cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with servers_lock:
        servers[port] = server
    return str(port)


def handshake(port, certificate):
    client = subprocess.run(
        ["openssl", "s_client", "-connect", "127.0.0.1:" + port, "-verify_return_error",
         "-verify_ip", "127.0.0.1", "-CAfile", certificate],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
    return "%d\n%s" % (client.returncode, client.stdout)


def stop(port):
    with servers_lock:
        server = servers.pop(int(port), None)
    if server is not None:
        server.kill()
        server.wait()
    return "stopped"


class Request(socketserver.StreamRequestHandler):
    def handle(self):
        words = self.rfile.readline().decode().rstrip("\r\n").split(" ", 2)
        try:
            if words[0] == "serve" and len(words) == 3 and words[1] in ("WWW", "HTTP"):
                answer = serve(words[1], words[2])
            elif words[0] == "handshake" and len(words) == 3:
                answer = handshake(words[1], words[2])
            elif words[0] == "stop" and len(words) == 2:
                answer = stop(words[1])
            else:
                answer = "error: no such request"
        except (OSError, ValueError, subprocess.SubprocessError) as error:
            answer = "error: %s" % error
        self.wfile.write(answer.encode())


class Service(socketserver.ThreadingTCPServer):
    daemon_threads = True


def main():
    with Service(("127.0.0.1", 0), Request) as service:
        threading.Thread(target=service.serve_forever, daemon=True).start()
        environment = dict(os.environ, VELOR_HTTPS_SERVERS=str(service.server_address[1]))
        try:
            status = subprocess.call(sys.argv[1:], env=environment)
        finally:
            service.shutdown()
            for port in list(servers):
                stop(port)
    sys.exit(status)


if __name__ == "__main__":
    main()
