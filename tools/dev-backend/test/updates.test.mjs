import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Client, start } from './support.mjs';

describe('update endpoint', () => {
  let backend, ca, client, dir;
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'zc-updates-'));
    ({ backend, ca, client } = await start({ updatesDir: dir }));
  });
  after(async () => {
    await backend.close();
    rmSync(dir, { recursive: true, force: true });
  });

  test('without a manifest file it offers the running version, 0.1.0', async () => {
    const res = await client.get('/updates/latest.json');
    assert.equal(res.status, 200);
    assert.match(res.headers['content-type'], /^application\/json/);
    assert.equal(res.json.version, '0.1.0');
    assert.equal(typeof res.json.notes, 'string');
    assert.ok(!Number.isNaN(Date.parse(res.json.pub_date)));
    const linux = res.json.platforms['linux-x86_64'];
    assert.ok(linux.url.startsWith(`${backend.origin}/updates/files/`));
    assert.equal(typeof linux.signature, 'string');
  });

  test('a manifest file and the files beside it are served as they are', async () => {
    const manifest = '{"version":"0.2.0","notes":"x","pub_date":"2026-01-01T00:00:00Z","platforms":{}}\n';
    writeFileSync(path.join(dir, 'latest.json'), manifest);
    writeFileSync(path.join(dir, 'zorvik-call-0.2.0.tar.gz'), Buffer.from([0, 1, 2, 255]));
    const res = await client.get('/updates/latest.json');
    assert.equal(res.text, manifest);
    const file = await client.get('/updates/files/zorvik-call-0.2.0.tar.gz');
    assert.equal(file.status, 200);
    assert.equal(file.headers['content-type'], 'application/octet-stream');
    assert.equal(file.headers['content-length'], '4');
    const head = await client.send('HEAD', '/updates/latest.json');
    assert.equal(head.status, 200);
    assert.equal(head.text, '');
    rmSync(path.join(dir, 'latest.json'));
    assert.equal((await client.get('/updates/latest.json')).json.version, '0.1.0');
  });

  for (const target of ['/updates/files/missing.bin', '/updates/files/..%2Flatest.json', '/updates/files/.hidden', '/updates/files/a/b', '/updates/files/%E0%A4%A']) {
    test(`no file outside the plain names of the directory: ${target}`, async () => {
      writeFileSync(path.join(dir, '.hidden'), 'x');
      const res = await client.get(target);
      assert.equal(res.status, 404);
    });
  }
});
