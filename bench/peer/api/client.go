// Package api is the REST client both bench peers share: the requests the emulator serves for
// projects, environments, flags and a flag's targeting in one environment.
package api

import (
	"bytes"
	"context"
	"encoding/json"
	"fmt"
	"io"
	"net"
	"net/http"
	"net/url"
	"os"
	"strconv"
	"strings"
	"time"
)

// Client sends API requests with one token to one host.
type Client struct {
	host  string
	token string
	http  *http.Client
}

// New makes a client whose transport keeps as many idle connections to the host as the host
// runs operations at once (PEER_IDLE_CONNS, set by the bench to its -parallelism; 10 without
// it), with TCP keep-alive, as our plug-in's pool does. Go's default keeps 2, and every further
// concurrent request would open, and soon close, a connection of its own.
func New(host, token string) *Client {
	idle := 10
	if n, err := strconv.Atoi(os.Getenv("PEER_IDLE_CONNS")); err == nil && n > 0 {
		idle = n
	}
	transport := &http.Transport{
		Proxy:               http.ProxyFromEnvironment,
		DialContext:         (&net.Dialer{Timeout: 30 * time.Second, KeepAlive: 30 * time.Second}).DialContext,
		MaxIdleConns:        idle,
		MaxIdleConnsPerHost: idle,
		IdleConnTimeout:     90 * time.Second,
	}
	return &Client{host: strings.TrimRight(host, "/"), token: token, http: &http.Client{Transport: transport}}
}

// Op is one JSON Patch operation.
type Op struct {
	Op    string      `json:"op"`
	Path  string      `json:"path"`
	Value interface{} `json:"value"`
}

// Replace is a "replace" operation.
func Replace(path string, value interface{}) Op { return Op{"replace", path, value} }

// Do sends one request; a non-2xx status comes back as an error that carries it, with the status.
// A 429 is sent again after its own Retry-After (1 s without one), up to 10 times, as common Go
// API clients do: each request honours its own 429 and nothing more.
func (c *Client) Do(ctx context.Context, method, path string, body interface{}, out interface{}) (int, error) {
	var payload []byte
	if body != nil {
		b, err := json.Marshal(body)
		if err != nil {
			return 0, err
		}
		payload = b
	}
	for try := 0; ; try++ {
		status, wait, err := c.once(ctx, method, path, body != nil, payload, out)
		if status != http.StatusTooManyRequests || try == 10 {
			return status, err
		}
		select {
		case <-ctx.Done():
			return status, err
		case <-time.After(wait):
		}
	}
}

func (c *Client) once(ctx context.Context, method, path string, hasBody bool, payload []byte,
	out interface{}) (int, time.Duration, error) {
	var reader io.Reader
	if hasBody {
		reader = bytes.NewReader(payload)
	}
	req, err := http.NewRequestWithContext(ctx, method, c.host+"/api/v2"+path, reader)
	if err != nil {
		return 0, 0, err
	}
	req.Header.Set("Authorization", c.token)
	req.Header.Set("QV-API-Version", "20160426")
	req.Header.Set("Accept", "application/json")
	if hasBody {
		req.Header.Set("Content-Type", "application/json")
	}
	resp, err := c.http.Do(req)
	if err != nil {
		return 0, 0, err
	}
	defer resp.Body.Close()
	wait := time.Second
	if n, err := strconv.Atoi(resp.Header.Get("Retry-After")); err == nil && n >= 0 {
		wait = time.Duration(n) * time.Second
	}
	data, err := io.ReadAll(resp.Body)
	if err != nil {
		return resp.StatusCode, wait, err
	}
	if resp.StatusCode/100 != 2 {
		return resp.StatusCode, wait, fmt.Errorf("%s %s: %d %s", method, path, resp.StatusCode,
			strings.TrimSpace(string(data)))
	}
	if out != nil && len(data) > 0 {
		return resp.StatusCode, wait, json.Unmarshal(data, out)
	}
	return resp.StatusCode, wait, nil
}

// Path joins escaped segments: keys from configurations never change a request's path.
func Path(segments ...string) string {
	var b strings.Builder
	for _, s := range segments {
		b.WriteString("/")
		b.WriteString(url.PathEscape(s))
	}
	return b.String()
}
