// The tests' stand-in for the loopback server answers as the program does: the same status, content
// type, permissions policy and cookies for files, page routes, fixed endpoints and relayed answers.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { DEMO, startBackend } from '@zorvik/testkit/devServers';
import { uiDir } from '@zorvik/testkit/paths';
import { startServingProgram } from '@zorvik/testkit/program';
import { readTree, relayTo, startStandIn } from '@zorvik/testkit/standIn';

const programPath = process.env.ZC_E2E_PROGRAM || '';

let backend;
let program;
let standIn;
let script;
before(async () => {
  if (!programPath) return;
  backend = await startBackend();
  program = await startServingProgram(programPath);
  standIn = await startStandIn({ backend: relayTo({ port: backend.port, ca: readFileSync(backend.caFile) }) });
  script = [...(await readTree(uiDir)).keys()].find((name) => /^assets\/index-.*\.js$/.test(name));
});
after(async () => {
  await standIn?.stop();
  await program?.stop();
  await backend?.close();
});

async function answer(origin, method, target, body) {
  const res = await fetch(`${origin}${target}`, {
    method,
    redirect: 'manual',
    ...(body ? { headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) } : {}),
  });
  await res.arrayBuffer();
  return {
    status: res.status,
    type: res.headers.get('content-type'),
    policy: res.headers.get('permissions-policy'),
    allow: res.headers.get('allow'),
    // The session differs from one sign-in to the next; its attributes do not.
    cookies: res.headers.getSetCookie().map((cookie) => cookie.replace(/^([^=]*)=[^;]*/, '$1=…')),
  };
}

const needsProgram = programPath ? false : 'needs the program (ZC_E2E_PROGRAM) to compare with';

describe('the stand-in of the loopback server', () => {
  const cases = [
    ['GET', '/'],
    ['POST', '/'],
    ['GET', '/__health'],
    ['GET', '/index.html'],
    ['GET', '/sw.js'],
    ['GET', '/manifest.webmanifest'],
    ['GET', '/branding/brand.json'],
    ['GET', '/branding/logo.webp'],
    ['GET', '/icons/favicon-32.png'],
    ['GET', '/assets/index-….js'],
    ['GET', '/room/x?code=1'],
    ['GET', '/api/auth/config'],
    ['GET', '/api/me'],
    ['GET', '/nothing-here.txt'],
    ['POST', '/api/login', { email: DEMO.email, password: DEMO.password }],
  ];
  for (const [method, target, body] of cases) {
    test(`${method} ${target} as the program answers it`, { skip: needsProgram }, async () => {
      const path = target === '/assets/index-….js' ? `/${script}` : target;
      assert.deepEqual(await answer(standIn.origin, method, path, body), await answer(program.origin, method, path, body));
    });
  }
});
