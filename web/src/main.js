import { createApp } from 'vue';
import App from './App.vue';
import { hasBridge } from './bridge.js';
import { guardPage } from './fatal.js';
import { readPageQuery } from './rules.js';
import { holdPageScale } from './scale.js';
import './styles/index.css';

const root = document.querySelector('#app');
holdPageScale(document);
const app = createApp(App);
guardPage(app, root, { captureMode: hasBridge() && readPageQuery(window.location.search).capture });
app.mount(root);
