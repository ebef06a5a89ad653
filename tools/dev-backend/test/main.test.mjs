import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { once } from 'node:events';
import { test } from 'node:test';
import { TokenVerifier } from 'livekit-server-sdk';
import { Client, ensureCerts, testDir } from './support.mjs';

test('dist/main.js takes its settings from the environment and stops on SIGTERM', async () => {
  const ca = ensureCerts();
  const child = spawn(process.execPath, [path.join(testDir, '..', 'dist', 'main.js')], {
    env: {
      ...process.env,
      ZC_DEV_BACKEND_PORT: '0',
      ZC_DEV_APP_ORIGIN: 'http://127.0.0.1:48001',
      ZC_DEV_MEDIA_URL: 'ws://127.0.0.1:48002',
      ZC_DEV_LK_KEY: 'otherkey',
      ZC_DEV_LK_SECRET: 'other-secret-other-secret-other-secret',
    },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  try {
    let out = '';
    child.stdout.setEncoding('utf8');
    while (!/listening on (https:\/\/\S+)/.test(out)) {
      const [chunk] = await once(child.stdout, 'data');
      out += chunk;
    }
    const origin = out.match(/listening on (https:\/\/\S+)/)[1];
    const client = new Client(origin, ca);
    const access = (await client.post('/api/token', { room: 'env', displayName: 'E' })).json;
    assert.equal(access.serverUrl, 'ws://127.0.0.1:48002');
    assert.equal((await new TokenVerifier('otherkey', 'other-secret-other-secret-other-secret').verify(access.token)).video.room, 'env');
    const login = (await client.get('/api/sso/login')).json;
    assert.equal(new URL(login.url).searchParams.get('redirect_uri'), 'http://127.0.0.1:48001/auth/callback');
  } finally {
    child.kill('SIGTERM');
  }
  const [code] = await once(child, 'exit');
  assert.equal(code, 0);
});
