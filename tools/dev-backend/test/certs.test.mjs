import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { X509Certificate } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { makeCertsScript } from './support.mjs';

describe('scripts/make-dev-certs.sh', () => {
  let dir;
  const run = () => execFileSync('bash', [makeCertsScript], { env: { ...process.env, ZC_DEV_CERT_DIR: dir }, encoding: 'utf8' });
  const read = (name) => readFileSync(path.join(dir, name), 'utf8');
  before(() => (dir = path.join(mkdtempSync(path.join(tmpdir(), 'zc-certs-')), 'certs')));
  after(() => rmSync(path.dirname(dir), { recursive: true, force: true }));

  test('makes a CA and a localhost/127.0.0.1 server certificate signed by it, and the bundle', () => {
    assert.match(run(), /made new certificates/);
    const ca = new X509Certificate(read('ca.pem'));
    const server = new X509Certificate(read('server.pem'));
    assert.equal(ca.ca, true);
    assert.equal(server.ca, false);
    assert.ok(server.verify(ca.publicKey));
    assert.equal(server.subjectAltName, 'DNS:localhost, IP Address:127.0.0.1');
    assert.ok(server.checkHost('localhost') && server.checkIP('127.0.0.1'));
    assert.ok(Date.parse(server.validTo) - Date.now() > 365 * 24 * 3600 * 1000);
    assert.equal(statSync(path.join(dir, 'ca-key.pem')).mode & 0o777, 0o600);
    assert.equal(statSync(path.join(dir, 'server-key.pem')).mode & 0o777, 0o600);
    const system = readFileSync('/etc/ssl/certs/ca-certificates.crt', 'utf8');
    assert.equal(read('ca-bundle.pem'), system + read('ca.pem'));
  });

  test('a second run keeps everything; a missing server certificate is remade under the same CA', () => {
    const names = ['ca.pem', 'ca-key.pem', 'server.pem', 'server-key.pem', 'ca-bundle.pem'];
    const before = Object.fromEntries(names.map((n) => [n, read(n)]));
    assert.match(run(), /are current/);
    for (const n of names) assert.equal(read(n), before[n], n);

    unlinkSync(path.join(dir, 'server.pem'));
    run();
    assert.equal(read('ca.pem'), before['ca.pem']);
    assert.notEqual(read('server-key.pem'), before['server-key.pem']);
    assert.ok(new X509Certificate(read('server.pem')).verify(new X509Certificate(read('ca.pem')).publicKey));
  });
});
